/*
 * Turns environment values into the data folder and database path in two steps that take their
 * inputs as arguments, with process_data_paths alone reading the environment.
 */
#include "desktop/data_paths/data_paths.h"

#include <cstdlib>

namespace quillory::desktop {

namespace {

// A null, empty or relative value counts as absent, so the caller moves on to its next choice.
bool absolute(const char* p) { return p != nullptr && p[0] == '/'; }

}  // namespace

std::optional<std::filesystem::path> user_data_folder(const char* xdg_data_home, const char* home) {
  if (absolute(xdg_data_home)) return std::filesystem::path(xdg_data_home);
  if (absolute(home)) return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

std::optional<DataPaths> data_dir_and_db_path(const std::optional<std::filesystem::path>& user_data,
                                              const char* override_dir, bool honour_override) {
  std::filesystem::path dir;
  // An override that is not absolute is passed over without an error. A usable one works even when
  // user_data is empty.
  if (honour_override && absolute(override_dir)) {
    dir = override_dir;
  } else if (user_data) {
    dir = *user_data / "Quillory";
  } else {
    return std::nullopt;
  }
  return DataPaths{dir, dir / "quillory.db"};
}

std::optional<DataPaths> process_data_paths() {
  return data_dir_and_db_path(user_data_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                              std::getenv("QUILLORY_DATA_DIR"), data_dir_override_allowed());
}

}  // namespace quillory::desktop
