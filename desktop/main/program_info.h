// `quillory --help` and `quillory --version`: answered on standard output
// before anything starts, so they neither open a window nor wake a Quillory
// that is already running. Every other line starts the program (or is
// handed to the running one), whatever else it holds.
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

}  // namespace quillory::desktop
