// GTK's "print to a file" printer, found by what it is rather than by its
// shown name: GTK translates that name into the user's language, and the web
// view's print operation picks its printer by the exact name it is given, so
// a fixed English name prints nothing under a translated desktop.
//
// Threads: main loop only; `found` runs on the main loop, at most once, with
// the printer's name or nothing when no printer writes files.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillory::platform::gtk {

void find_file_printer(std::function<void(std::optional<std::string>)> found);

}  // namespace quillory::platform::gtk
