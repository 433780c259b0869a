// SignInSlots: which sign-in runs for each provider, so that a second
// sign-in, a cancel or a disconnect can end it.
//
//   auto [id, cancelled] = slots.begin(DriveProvider::onedrive);   // ends an earlier one
//   ... wait for the browser, checking cancelled->is_set() ...
//   slots.release(DriveProvider::onedrive, id);                    // on every path
//
// A slot holds the cancel signal of the sign-in named by its id only. Ending
// a sign-in sets its signal; the sign-in notices and ends itself. release()
// empties the slot only when it still belongs to that sign-in. Safe from any
// thread; the lock is held for one slot operation only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "desktop/drives/http/drive_provider.h"

namespace quillory::desktop {

// Set once, never cleared; a waiting sign-in may sleep on it.
class SignInCancel {
 public:
  void set();
  [[nodiscard]] bool is_set() const;
  // True when set within `wait`.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds wait) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool set_ = false;
};

class SignInSlots {
 public:
  // A new sign-in for the provider: its id (1, 2, ...) and its cancel signal.
  [[nodiscard]] std::pair<std::uint64_t, std::shared_ptr<const SignInCancel>> begin(DriveProvider provider);
  // Ends the provider's running sign-in, if any, and empties the slot.
  void cancel(DriveProvider provider);
  // Empties the slot when it still belongs to sign-in `id`.
  void release(DriveProvider provider, std::uint64_t id);
  [[nodiscard]] bool running(DriveProvider provider) const;
  // True while sign-in `id` is the provider's running one.
  [[nodiscard]] bool current(DriveProvider provider, std::uint64_t id) const;

 private:
  struct Slot {
    bool running = false;
    std::uint64_t id = 0;
    std::shared_ptr<SignInCancel> cancel;
  };
  static std::size_t index(DriveProvider p) { return p == DriveProvider::google_drive ? 0 : 1; }

  mutable std::mutex mutex_;
  std::array<Slot, 2> slots_{};
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace quillory::desktop
