/*
 * Keeps one slot per provider and signals the sign-in that loses it. The slot and the running
 * sign-in share ownership of the signal, so it outlives whichever lets go first. Ids are not
 * reused, which lets a late call from a displaced sign-in be told from the current one.
 */
#include "desktop/accounts/sign_in_slots.h"

namespace quillory::desktop {

void SignInCancel::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool SignInCancel::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool SignInCancel::wait_for(std::chrono::milliseconds wait) const {
  std::unique_lock lock(mutex_);
  // The predicate makes a signal set before the wait return at once, and keeps a spurious wake-up
  // from counting as a cancel.
  return cv_.wait_for(lock, wait, [this] { return set_; });
}

std::pair<std::uint64_t, std::shared_ptr<const SignInCancel>> SignInSlots::begin(DriveProvider provider) {
  auto cancel = std::make_shared<SignInCancel>();
  const std::uint64_t id = next_id_.fetch_add(1);
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index(provider)];
  if (slot.running && slot.cancel) slot.cancel->set();  // an earlier sign-in ends as cancelled
  slot = Slot{.running = true, .id = id, .cancel = cancel};
  return {id, std::move(cancel)};
}

void SignInSlots::cancel(DriveProvider provider) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index(provider)];
  if (slot.running && slot.cancel) slot.cancel->set();
  slot = Slot{};
}

void SignInSlots::release(DriveProvider provider, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index(provider)];
  // If sign-in 2 has displaced sign-in 1, release with id 1 matches nothing and leaves 2 running.
  if (slot.running && slot.id == id) slot = Slot{};
}

bool SignInSlots::running(DriveProvider provider) const {
  std::lock_guard lock(mutex_);
  return slots_[index(provider)].running;
}

bool SignInSlots::current(DriveProvider provider, std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  const Slot& slot = slots_[index(provider)];
  return slot.running && slot.id == id;
}

}  // namespace quillory::desktop
