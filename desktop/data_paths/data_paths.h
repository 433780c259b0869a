// Where the program keeps its data: the folder "Quillory" under the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share) and the database
// "quillory.db" in it. QUILLORY_DATA_DIR names another data folder, but only
// in debug and test builds; a release build ignores it. Pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillory::desktop {

struct DataPaths {
  std::filesystem::path data_dir;
  std::filesystem::path db_path;
};

// The user's data folder from the environment's values, or none when
// neither names an absolute folder.
[[nodiscard]] std::optional<std::filesystem::path> user_data_folder(const char* xdg_data_home, const char* home);

// The data folder and database path, or none without a user data folder.
// `override_dir` (QUILLORY_DATA_DIR) is used only when `honour_override`.
[[nodiscard]] std::optional<DataPaths> data_dir_and_db_path(const std::optional<std::filesystem::path>& user_data,
                                                            const char* override_dir, bool honour_override);

// Whether this build honours QUILLORY_DATA_DIR (debug and test builds).
[[nodiscard]] constexpr bool data_dir_override_allowed() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

// The paths of this process, from its environment.
[[nodiscard]] std::optional<DataPaths> process_data_paths();

}  // namespace quillory::desktop
