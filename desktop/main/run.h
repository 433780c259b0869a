// The program's start: builds the application description on a thread with
// an 8 MiB stack, assembles the shell (single instance, logging, the custom
// schemes, the set-up hook, the window-event handler and the invoke handler)
// and runs its loop on the main thread. Answers the exit code: 0 for the
// program's own quit and for a second launch; a failure to start, and an
// error thrown out of the start, end the process with 101 after one line on
// standard error. --help and --version
// print and answer 0 without starting anything. Main thread.
#pragma once

#include <functional>

namespace quillory::platform::gtk {
struct ShellConfig;
}

namespace quillory::desktop {

// For harnesses that measure the real program (bench/): called with the
// finished shell configuration just before the shell is made, to wrap its
// page source, admission, invoke handler or set-up hook. The program itself
// passes none.
using ShellConfigHook = std::function<void(platform::gtk::ShellConfig&)>;

[[nodiscard]] int run(int argc, char** argv, const ShellConfigHook& adjust = {});

}  // namespace quillory::desktop
