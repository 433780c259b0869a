// A folder whose flush to disk failed after an entry in it had been renamed.
// The rename stands, and what follows goes on from it, so the operation that
// met the failure answers done; it lists the folder for its caller, which
// says so where the core cannot (a power loss may still undo the rename).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillory {

struct UnflushedFolder {
  std::filesystem::path folder;
  std::string what;   // the rename, as a lower-case phrase ("the restored database went in")
  std::string cause;  // the operating system's words
};

using UnflushedFolders = std::vector<UnflushedFolder>;

}  // namespace quillory
