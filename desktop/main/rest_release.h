// What the program hands back once it has come to rest: the store's page
// cache (32 MiB once a large stack has been read) and the heap's free pages.
// Both fill again on the next work; holding them while nobody works only
// keeps the memory from everything else on the PC.
//
//   auto rest = std::make_shared<RestClock>();
//   config.invoke = invoke_counted(std::move(handler), rest);
//   ... every ten seconds on the main loop:
//   if (rest->tick()) release_at_rest(backend);
//
// Rest is a whole tick interval in which the page called no command, after
// some work since the last release (start-up counts as work).
// RestClock::command: any thread; tick: one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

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

// The store's cache (unless someone is using the store right now) and the
// heap's free pages. Main thread: it never waits on a lock.
void release_at_rest(const Backend& backend);

}  // namespace quillory::desktop
