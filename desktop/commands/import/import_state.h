// What outlives one command on the import screen: the report of the last
// import committed, and the answers the page set aside for files not yet
// imported. Each slot has its own mutex, held only while the slot is read,
// emptied or filled. Registered with the shell at start-up.
//
// The held answers outlive the program as well: a window closed by quitting
// parks them just before the process ends, so they are kept in `held_file`
// (in the data folder) too and read back at the next start. They carry only
// paths, ranges and choices, never a file's text.
//   state->held_file = data_dir / kHeldAnswersFileName;
//   state->held = held_import_kept(*state->held_file);   // at start-up
//   held_import_keep(*state->held_file, state->held);    // after each change
//
// held_import_within_bounds: at most 500 files, 100,000 chunk answers in all,
// and 4,096 bytes for each path, stack id and new stack name.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/import/plan/import_records.h"
#include "desktop/payloads/shared_records.h"

namespace quillory::desktop {

struct ImportState {
  std::mutex report_mutex;
  std::optional<ImportReport> report;  // guarded by report_mutex
  std::mutex held_mutex;
  std::optional<HeldImport> held;  // guarded by held_mutex
  std::optional<std::filesystem::path> held_file;  // set once at start-up
};

inline constexpr std::string_view kHeldAnswersFileName = "import-answers.json";

[[nodiscard]] bool held_import_within_bounds(const HeldImport& held);

// Writes the held answers to `file` (owner-only, replaced whole), or removes
// it when there are none.
[[nodiscard]] std::expected<void, std::string> held_import_keep(const std::filesystem::path& file,
                                                               const std::optional<HeldImport>& held);

// The answers kept in `file`, when it holds a held import within bounds.
[[nodiscard]] std::optional<HeldImport> held_import_kept(const std::filesystem::path& file);

}  // namespace quillory::desktop
