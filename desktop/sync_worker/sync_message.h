// The messages the rest of the program sends the sync worker, and the
// unbounded channel they travel on. A send never waits; a failed send (the
// worker has ended) is ignored by every sender.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace quillory::desktop {

enum class SyncMessageKind : std::uint8_t { changed, sync_now, tick, main_window, connected, panel, answered, stop };

// The payload is a boolean (main_window, panel) or a drive (0 Google Drive, 1 OneDrive).
struct SyncMessage {
  SyncMessageKind kind = SyncMessageKind::changed;
  std::uint8_t payload = 0;
  bool operator==(const SyncMessage&) const = default;
};

enum class RecvStatus : std::uint8_t { message, timeout, disconnected };

struct Received {
  RecvStatus status = RecvStatus::timeout;
  SyncMessage message;
};

// Many senders, one receiver. Closed when the worker's handle lets go of it.
class SyncChannel {
 public:
  // False once closed.
  bool send(SyncMessage m);
  void close();
  // Without waiting: a message, or timeout (empty), or disconnected (closed and empty).
  Received try_recv();
  // Blocks until a message arrives, the channel closes, or the deadline passes.
  Received recv_until(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<SyncMessage> queue_;
  bool closed_ = false;
};

}  // namespace quillory::desktop
