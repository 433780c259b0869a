// A real-X check's time limit: when its page has not finished within the
// limit, `give_up` runs on the loop (it says what is missing and quits).
//
//   give_up_after(60, [&] { check.expect(false, "the page finishes"); shell.quit(1); });
//
// Threads: the loop's.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace quillory::smoke {

inline void give_up_after(guint seconds, std::function<void()> give_up) {
  using Work = std::function<void()>;
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds,
      [](gpointer data) {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(give_up)), [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace quillory::smoke
