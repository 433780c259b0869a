#include "desktop/main/rest_release.h"

#include <utility>

#include "core/store/store.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

bool RestClock::tick() {
  const std::uint64_t now = commands_.load(std::memory_order_relaxed);
  const bool quiet = seen_ == now;
  seen_ = now;
  if (!quiet || released_ == now) return false;
  released_ = now;
  return true;
}

platform::InvokeHandler invoke_counted(platform::InvokeHandler inner, std::shared_ptr<RestClock> clock) {
  return [inner = std::move(inner), clock = std::move(clock)](platform::Invoke&& call) {
    clock->command();
    return inner(std::move(call));
  };
}

void release_at_rest(const Backend& backend) {
  if (const auto app = backend.app()) {
    // Taken only when nobody holds or waits for the store: a command, a sync
    // pass or an import then goes on with its cache, and the next rest frees it.
    if (auto slot = app->store.try_write()) {
      if (const Store* store = slot->store()) (void)store_release_cache(*store);
    }
  }
  heap_release_free();
}

}  // namespace quillory::desktop
