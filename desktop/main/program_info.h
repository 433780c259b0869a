// `quillory --help` and `quillory --version`: answered on standard output
// before anything starts, so they neither open a window nor wake a Quillory
// that is already running; an unknown option is refused the same way.
//
//   if (auto text = program_info_text(argc, argv)) { fputs(...); return 0; }
//
// Pure; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace quillory::desktop {

// The text to print when the command line asks for help ("--help", "-h") or
// the version ("--version"), the first such argument deciding; none when it
// asks for neither and the program should start. `args` as the process got
// them, the program's own path first.
[[nodiscard]] std::optional<std::string> program_info_text(std::span<const char* const> args);

// What to print on standard error, ending with exit status 2, when the line
// holds an option the program does not know (an argument of "-" and more
// than that, other than --quick and --minimized): the first such option named,
// then the usage line. None when every option is known. Called after
// program_info_text, so help and version never reach it.
[[nodiscard]] std::optional<std::string> program_option_error(std::span<const char* const> args);

}  // namespace quillory::desktop
