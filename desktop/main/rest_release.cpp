#include "desktop/main/rest_release.h"

#include <utility>

#include "core/store/store.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace {

// Longer than the page's first reads and the launch work take.
constexpr guint kRestSeconds = 10;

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

struct Watch {
  const Backend* backend;
  std::shared_ptr<RestClock> clock;
};

}  // namespace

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

guint rest_watch_start(const Backend& backend, std::shared_ptr<RestClock> clock) {
  return g_timeout_add_seconds_full(
      G_PRIORITY_LOW, kRestSeconds,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        if (watch->clock->tick()) release_at_rest(*watch->backend);
        return G_SOURCE_CONTINUE;
      },
      new Watch{&backend, std::move(clock)}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

}  // namespace quillory::desktop
