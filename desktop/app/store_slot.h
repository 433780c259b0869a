// StoreSlot: the open store of the application behind a fair read-write lock.
//
//   auto r = slot.read_blocking();             // waits behind the open task or a retry
//   if (const Store* s = r.store()) { ... }    // none: not open, failed or closed
//
// The slot holds exactly one of: not open (from construction, while the open
// task holds the write side), the open Store, the failure of an open (the
// CommandError it produced) or closed (after exit). Accessors read-lock it for
// one core call; the open task, a retry and the close write-lock it.
//
// Threads: taking either side blocks the calling thread, so it is refused on a
// thread of the async runtime (that would stall every handler): the call
// throws std::logic_error there, which the command guard turns into
// `internal`. Guards may be released on another thread.
#pragma once

#include <optional>
#include <variant>

#include "core/store/store.h"
#include "desktop/app/fair_rw_lock.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

struct SlotNotOpen {};
struct SlotClosed {};
struct SlotFailed {
  CommandError error;
};
using StoreSlotValue = std::variant<SlotNotOpen, Store, SlotFailed, SlotClosed>;

class StoreSlot {
 public:
  class Read {
   public:
    [[nodiscard]] const Store* store() const { return std::get_if<Store>(value_); }
    [[nodiscard]] const StoreSlotValue& value() const { return *value_; }
    void release() { guard_.release(); }

   private:
    friend class StoreSlot;
    Read(FairRwLock::ReadGuard g, const StoreSlotValue* v) : guard_(std::move(g)), value_(v) {}
    FairRwLock::ReadGuard guard_;
    const StoreSlotValue* value_;
  };

  class Write {
   public:
    [[nodiscard]] StoreSlotValue& value() const { return *value_; }
    [[nodiscard]] Store* store() const { return std::get_if<Store>(value_); }
    void release() { guard_.release(); }

   private:
    friend class StoreSlot;
    Write(FairRwLock::WriteGuard g, StoreSlotValue* v) : guard_(std::move(g)), value_(v) {}
    FairRwLock::WriteGuard guard_;
    StoreSlotValue* value_;
  };

  StoreSlot() = default;
  StoreSlot(const StoreSlot&) = delete;
  StoreSlot& operator=(const StoreSlot&) = delete;

  [[nodiscard]] Read read_blocking();
  [[nodiscard]] Write write_blocking();
  // Without waiting: none when anyone holds or waits for the lock.
  [[nodiscard]] std::optional<Write> try_write();

 private:
  FairRwLock lock_;
  StoreSlotValue value_;
};

}  // namespace quillory::desktop
