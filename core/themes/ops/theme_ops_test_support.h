// Fixtures for tests of the themes folder: a temporary data folder, a
// package that passes validation, and a snapshot of a whole tree (kinds,
// sizes and contents) for "nothing changed" checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/package/theme_package.h"

namespace quillory::theme_ops_fixtures {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, deleted afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillory-themes-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Black ink on white with one picture used by the sheet: passes validation.
inline ThemePackage package(const std::string& id = "night") {
  ThemePackage p = theme_fixtures::passing_package(id);
  p.assets["images/bg.png"] = theme_fixtures::png(2, 2);
  return p;
}

// The sentence of a failed theme operation, or "" on success.
template <class R>
std::string message_of(const R& r) {
  return r ? std::string() : r.error().detail();
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry below `root` (links not followed): relative path to its kind and
// its contents (a file's bytes, a link's target).
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), root, ec);
    const auto st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      out[rel.string()] = "link:" + fs::read_symlink(it->path(), ec).string();
    } else if (fs::is_directory(st)) {
      out[rel.string()] = "dir";
    } else if (fs::is_regular_file(st)) {
      out[rel.string()] = "file:" + read_file(it->path());
    } else {
      out[rel.string()] = "other";
    }
  }
  return out;
}

}  // namespace quillory::theme_ops_fixtures
