// What the program hands back once it has come to rest: the store's page
// cache (32 MiB once a large stack has been read) and the heap's free pages.
// Both fill again on the next work; holding them while nobody works only
// keeps the memory from everything else on the PC.
//
//   auto rest = std::make_shared<RestClock>();
//   config.invoke = invoke_counted(std::move(handler), rest);
//   guint watch = rest_watch_start(backend, rest);  // once the window painted
//   ...
//   g_source_remove(watch);                          // when the loop has ended
//
// Rest is a whole tick interval (ten seconds) in which the page called no
// command, after some work since the last release (start-up counts as work).
// RestClock::command: any thread; tick: one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <glib.h>

#include "desktop/backend/backend.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

class RestClock {
 public:
  void command() { commands_.fetch_add(1, std::memory_order_relaxed); }
  // True when nothing was called since the last tick and something was since
  // the last release; the first tick only takes the count.
  [[nodiscard]] bool tick();

 private:
  std::atomic<std::uint64_t> commands_{0};
  std::optional<std::uint64_t> seen_;
  std::optional<std::uint64_t> released_;
};

// `inner`, counting each call on `clock`.
[[nodiscard]] platform::InvokeHandler invoke_counted(platform::InvokeHandler inner, std::shared_ptr<RestClock> clock);

// Ticks `clock` every ten seconds on the main loop; each tick that finds the
// program at rest releases the store's cache (unless someone is using the
// store right now: it never waits on a lock) and the heap's free pages.
// `backend` must outlive the source; the id is the source's, for
// g_source_remove. Main thread.
[[nodiscard]] guint rest_watch_start(const Backend& backend, std::shared_ptr<RestClock> clock);

}  // namespace quillory::desktop
