/*
 * Hands out the stored value as a lock guard plus a pointer; release() leaves the pointer set, so
 * use it only before then.
 */
#include "desktop/app/store_slot.h"

#include <stdexcept>

#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace {
void refuse_on_async_thread() {
  if (on_async_thread()) throw std::logic_error("the store slot was taken on a thread of the async runtime");
}
}  // namespace

StoreSlot::Read StoreSlot::read_blocking() {
  // Checked before a ticket is drawn, so a throw leaves nothing queued.
  refuse_on_async_thread();
  auto g = lock_.read();
  return Read(std::move(g), &value_);
}

StoreSlot::Write StoreSlot::write_blocking() {
  refuse_on_async_thread();
  auto g = lock_.write();
  return Write(std::move(g), &value_);
}

std::optional<StoreSlot::Write> StoreSlot::try_write() {
  auto g = lock_.try_write();
  if (!g) return std::nullopt;
  return Write(std::move(*g), &value_);
}

}  // namespace quillory::desktop
