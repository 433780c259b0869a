// Hands work to the GTK main loop (the default main context), with or without
// waiting for it. Any thread; the work runs at once when called on the main
// thread itself.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "desktop/platform/window_shell.h"

namespace quillory::platform::gtk {

void run_on_main(std::function<void()> work);
// Always queues `work` behind what the loop has been handed so far, even
// when called on the main thread, so queued work runs in the order queued.
void queue_on_main(std::function<void()> work);

inline constexpr auto kLoopAnswerLimit = std::chrono::seconds(10);

// Runs `work` on the loop and waits for its value; an error when the loop
// does not answer (it has ended). On the loop itself it runs at once.
template <class T>
ShellResult<T> on_loop(std::function<ShellResult<T>()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  auto promise = std::make_shared<std::promise<ShellResult<T>>>();
  auto answer = promise->get_future();
  run_on_main([promise, work = std::move(work)] { promise->set_value(work()); });
  if (answer.wait_for(kLoopAnswerLimit) != std::future_status::ready) {
    return std::unexpected(std::string("the window loop did not answer"));
  }
  return answer.get();
}

}  // namespace quillory::platform::gtk
