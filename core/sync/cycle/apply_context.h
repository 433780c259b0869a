// What every write of a pulled note version needs to know about this PC:
// its device id (for the change-log rows it leaves) and its data folder (for
// the pictures a sealed or withdrawn body lets go).
#pragma once

#include <filesystem>
#include <string>

namespace quillory {

struct SyncApplyContext {
  std::string device_id;
  std::filesystem::path data_dir;
};

}  // namespace quillory
