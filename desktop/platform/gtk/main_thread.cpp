#include "desktop/platform/gtk/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace quillory::platform::gtk {

namespace {

gboolean run_once(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (const std::exception& e) {
    // A callback must never unwind through the C loop.
    std::fprintf(stderr, "a main-loop task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "a main-loop task failed\n");
  }
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy);
}

void queue_on_main(std::function<void()> work) {
  // The same priority as run_on_main's sources from other threads: the
  // context dispatches sources of one priority in the order they were added.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy);
}

}  // namespace quillory::platform::gtk
