// AppState: the one shared application state of the back end.
//
//   auto app = app_state_new(runtime, db_path, sink, identity);  // the store opens in the background
//   auto note = app_read(*app, [&](const Store& s) { return store_note_get(s, id); });
//
// It holds the store slot (not open, open, failed, closed), the event sink,
// the Vault slot with its lock count, nine change counters (one per Area), a
// once-set sync wake-up, the sync interrupt flag shared with the sync worker,
// and the first-paint snapshot with its refresh lock. Every command body, task
// and worker thread reaches the store only through it (desktop/app/accessors.h).
//
// Lock order, outermost first: first_paint_lock, the store slot, the
// first-paint snapshot's mutex. The Vault slot's mutex is held only to copy or
// swap a session, never while the store slot is taken, an event is sent or a
// key is wiped.
//
// Threads: shared by reference between all threads; nothing in it is replaced
// after construction, everything that changes is behind its own lock or
// atomic. Taking the store slot blocks, so it happens only on the blocking
// pool or plain threads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/time/time.h"
#include "core/vault/vault_session.h"
#include "desktop/app/event_sink.h"
#include "desktop/app/first_paint.h"
#include "desktop/app/store_slot.h"
#include "desktop/payloads/answers/store_answers.h"
#include "desktop/payloads/wire_enums.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

inline constexpr std::size_t kAreaCount = 9;

// This PC's identity for the device check after an open.
struct MachineIdentity {
  std::optional<std::string> tag;
  std::optional<std::string> computer_name;
};

// The Vault's unlock state: the installed session and the minutes it was
// opened with, and the count of explicit locks.
struct VaultSlot {
  std::shared_ptr<const VaultSession> session;
  std::uint32_t unlock_minutes = 0;
  std::uint64_t lock_count = 0;
};

// A pending clearing of a Vault copy: when it may happen, the SHA-256 of the
// copied text, and when a try first found the clipboard busy (a steady
// clock, so a suspend or a clock change does not cut the retries short).
struct ClipboardClear {
  Timestamp due{};
  std::array<std::uint8_t, 32> hash{};
  std::optional<std::chrono::steady_clock::time_point> busy_since{};
};

// What a lock takes out of the Vault slot.
struct TakenSession {
  std::shared_ptr<const VaultSession> session;
  std::uint32_t unlock_minutes = 0;
};

class AppState {
 public:
  AppState(Runtime& runtime, std::optional<std::filesystem::path> db_path, std::shared_ptr<EventSink> sink,
           MachineIdentity identity);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Runtime& runtime;
  const std::optional<std::filesystem::path> db_path;
  const MachineIdentity identity;
  StoreSlot store;
  const std::shared_ptr<EventSink> events;
  FirstPaintSlot first_paint;
  std::mutex first_paint_lock;
  const std::shared_ptr<std::atomic<bool>> sync_interrupt = std::make_shared<std::atomic<bool>>(false);

  std::mutex vault_mutex;
  VaultSlot vault;  // guarded by vault_mutex

  // The clipboard lock: copying, clearing and paste to pop take it.
  std::mutex clipboard_mutex;
  std::optional<ClipboardClear> clipboard_clear;  // guarded by clipboard_mutex

  std::array<std::atomic<std::uint64_t>, kAreaCount> area_versions{};
  // Per area: an increment and its event go out together, so every window
  // receives an area's versions in increasing order.
  std::array<std::mutex, kAreaCount> area_emit_order;

  std::mutex claude_last_request_mutex;
  std::optional<Timestamp> claude_last_request;

  // Stores the sync worker's wake-up once; a second value is dropped.
  void sync_wake_set(std::function<void()> wake);
  // Calls the wake-up when it has been set.
  void sync_wake() const;

 private:
  mutable std::mutex wake_mutex_;
  std::function<void()> wake_;
};

// Builds the state and starts opening the store on the blocking pool, holding
// the slot's write side until the open store or its failure is in the slot.
// Returns at once.
[[nodiscard]] std::shared_ptr<AppState> app_state_new(Runtime& runtime, std::optional<std::filesystem::path> db_path,
                                                      std::shared_ptr<EventSink> sink, MachineIdentity identity);

// Opens the store at `db_path` and runs the steps after an open
// (state_after_open); logs a failure.
[[nodiscard]] StoreSlotValue state_open_store(const std::optional<std::filesystem::path>& db_path,
                                              FirstPaintSlot& first_paint, const MachineIdentity& identity);
// What follows every opening of a store file, at start-up and after a
// restore alike: the device check (a store that last ran on another PC takes
// a new device id; an unnamed device takes this PC's name), the catalog
// themes the stacks wear, the first-paint refresh. None of them can fail the
// opening; each logs its own failure.
void state_after_open(Store& store, FirstPaintSlot& first_paint, const MachineIdentity& identity);

// {"state":"open"} or the failure (no_store for not open and closed).
[[nodiscard]] StoreStatus state_store_status(const StoreSlotValue& value);
// store_status: the status under the slot's read side.
[[nodiscard]] StoreStatus state_store_status_read(AppState& app);
// Opens the store again when it is not open or failed; see the algorithm in
// the .cpp. Announces all nine areas and "themes-changed" after a successful
// open.
[[nodiscard]] StoreStatus state_store_retry(AppState& app);
// Exit: the store slot becomes closed for good; the open store is closed,
// and a close SQLite refuses is logged as a warning (the store goes anyway).
void state_store_close(AppState& app);

}  // namespace quillory::desktop
