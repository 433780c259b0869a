// The program's start: builds the application description on a thread with
// an 8 MiB stack, assembles the shell (single instance, logging, the custom
// schemes, the set-up hook, the window-event handler and the invoke handler)
// and runs its loop on the main thread. Answers the exit code: 0 for the
// program's own quit and for a second launch; a failure to start ends the
// process with 101 after one line on standard error. Main thread.
#pragma once

namespace quillory::desktop {

[[nodiscard]] int run(int argc, char** argv);

}  // namespace quillory::desktop
