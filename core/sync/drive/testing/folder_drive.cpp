// The local-folder drive: path checks, atomic writes, faults and the call log.
#include "core/sync/drive/testing/folder_drive.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/crypto/sha256.h"

namespace quillory::testing {

namespace {

namespace fs = std::filesystem;

// Shared by write, which names its unfinished files with it, and list, which hides names that
// start with it.
constexpr std::string_view kTempPrefix = ".~tmp.";

// "a//b/" -> "a/b"; none when a segment is "." or "..".
std::optional<std::string> normalise(std::string_view path) {
  // Splits at each slash and joins the non-empty segments, so "/devices//a/" becomes "devices/a".
  // Dropping the leading slash matters: appending an absolute path to root_ would replace root_
  // altogether. An empty path, or one of slashes alone, comes out as "", the root itself.
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg == "." || seg == "..") return std::nullopt;
    if (!seg.empty()) {
      if (!out.empty()) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  return out;
}

DriveError failed(DriveOp op) { return DriveError::failed("Test drive: " + std::string(drive_op_name(op)) + " failed"); }

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

std::string unique_suffix() {
  // One counter for the whole process, so two drive objects over the same folder can't pick the
  // same temporary name; the process id keeps separate processes apart.
  static std::atomic<unsigned long> counter{0};
  return std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

}  // namespace

FolderDrive::FolderDrive(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

// Takes the lock itself, so callers must not hold it: the mutex is not recursive. The path has to
// be normalised already, as faults are compared with it as plain text. Calls refused by normalise
// never get here and are absent from the log.
std::optional<DriveError> FolderDrive::enter(DriveOp op, const std::string& path) {
  std::lock_guard lock(mutex_);
  calls_.push_back({op, path});
  for (auto& armed : faults_) {
    const auto& f = armed.fault;
    if (f.op && *f.op != op) continue;
    if (f.path && *f.path != path) continue;
    ++armed.seen;
    // The first fault that hits ends the loop, so faults after it don't count this call. With two
    // faults on the same calls, nth 1 and nth 2, the first hits call 1, the second sees calls 2
    // and 3 only, and so hits call 3.
    if (!f.nth || *f.nth == armed.seen) return f.error;
  }
  return std::nullopt;
}

DriveResult<std::vector<DriveEntry>> FolderDrive::list(std::string_view raw) {
  const auto path = normalise(raw);
  if (!path) return std::unexpected(failed(DriveOp::list));
  if (auto e = enter(DriveOp::list, *path)) return std::unexpected(*e);
  std::error_code ec;
  const fs::path dir = root_ / *path;
  if (!fs::is_directory(dir, ec)) return std::unexpected(DriveError::not_found());
  // Directory order is unspecified; the map gives listings sorted by name.
  std::map<std::string, DriveEntry> by_name;
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    std::string name = item.path().filename().string();
    if (name.starts_with(kTempPrefix)) continue;
    DriveEntry entry{.name = name};
    if (item.is_directory()) {
      entry.folder = true;
    } else if (auto bytes = read_file(item.path())) {
      entry.size = bytes->size();
      // Hashes the content as get and write do, so a listed tag can be compared with theirs. The
      // price is reading each file whole.
      entry.tag = sha256_hex(*bytes);
    } else {
      continue;  // gone meanwhile
    }
    by_name.emplace(std::move(name), std::move(entry));
  }
  if (ec) return std::unexpected(failed(DriveOp::list));
  std::vector<DriveEntry> out;
  std::vector<std::pair<std::string, std::string>> doubled;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock so that the loop below can run without it.
    doubled = doubled_;
  }
  for (auto& [name, entry] : by_name) {
    out.push_back(entry);
    for (const auto& [folder, twice] : doubled) {
      // One extra entry for each matching arming, so arming the same file twice shows it three
      // times.
      if (folder == *path && twice == name) out.push_back(entry);
    }
  }
  return out;
}

DriveResult<DriveFile> FolderDrive::get(std::string_view raw) {
  const auto path = normalise(raw);
  if (!path) return std::unexpected(failed(DriveOp::get));
  if (auto e = enter(DriveOp::get, *path)) return std::unexpected(*e);
  {
    std::lock_guard lock(mutex_);
    // Looked up after enter, so the call is logged and an armed fault wins over the replacement.
    // The tag is computed from the replaced bytes, so it can't be used to tell that they differ
    // from the file.
    if (auto it = replaced_.find(*path); it != replaced_.end()) return DriveFile{it->second, sha256_hex(it->second)};
  }
  const fs::path file = root_ / *path;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::unexpected(DriveError::not_found());
  auto bytes = read_file(file);
  // The file can vanish between the check and the read; that answers the same as one that was
  // never there.
  if (!bytes) return std::unexpected(DriveError::not_found());
  std::string tag = sha256_hex(*bytes);
  return DriveFile{std::move(*bytes), std::move(tag)};
}

DriveResult<std::string> FolderDrive::write(std::string_view raw, std::string_view content, bool only_if_absent) {
  const DriveOp op = only_if_absent ? DriveOp::put_if_absent : DriveOp::put;
  const auto path = normalise(raw);
  // An empty path is the root folder, which can't be written as a file.
  if (!path || path->empty()) return std::unexpected(failed(op));
  if (auto e = enter(op, *path)) return std::unexpected(*e);
  const fs::path file = root_ / *path;
  std::error_code ec;
  // Parents are not created here. drive_put_making_folder relies on this not_found to know that it
  // must make the folder.
  if (!fs::is_directory(file.parent_path(), ec)) return std::unexpected(DriveError::not_found());
  // Without this check put_if_absent would find the name taken by a folder and answer conflict, as
  // if a file stood there.
  if (fs::is_directory(file, ec)) return std::unexpected(failed(op));
  // In the target's own folder because link and rename work only within one file system.
  const fs::path temp = file.parent_path() / (std::string(kTempPrefix) + unique_suffix());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) return std::unexpected(failed(op));
  }
  if (only_if_absent) {
    // link() refuses an existing target, so the check and the write are one step.
    const int linked = ::link(temp.c_str(), file.c_str());
    // Saved at once, since removing the temporary file may overwrite errno.
    const int err = errno;
    // Needed on both outcomes: after a successful link the content has two names, and this takes
    // away the temporary one.
    fs::remove(temp, ec);
    if (linked != 0) return std::unexpected(err == EEXIST ? DriveError::conflict() : failed(op));
  } else {
    // Replaces an existing target in one step, so readers find either the old content or the new.
    fs::rename(temp, file, ec);
    if (ec) {
      fs::remove(temp, ec);
      return std::unexpected(failed(op));
    }
  }
  return sha256_hex(content);
}

DriveResult<std::string> FolderDrive::put(std::string_view path, std::string_view content) {
  return write(path, content, false);
}

DriveResult<std::string> FolderDrive::put_if_absent(std::string_view path, std::string_view content) {
  return write(path, content, true);
}

DriveStatus FolderDrive::remove(std::string_view raw) {
  const auto path = normalise(raw);
  if (!path || path->empty()) return std::unexpected(failed(DriveOp::remove));
  if (auto e = enter(DriveOp::remove, *path)) return std::unexpected(*e);
  const fs::path file = root_ / *path;
  std::error_code ec;
  if (fs::is_directory(file, ec)) return std::unexpected(failed(DriveOp::remove));
  // fs::remove answers false without an error code when nothing stood there, which tells not_found
  // from a real failure.
  if (!fs::remove(file, ec)) return std::unexpected(ec ? failed(DriveOp::remove) : DriveError::not_found());
  return {};
}

DriveStatus FolderDrive::create_folder(std::string_view raw) {
  const auto path = normalise(raw);
  if (!path) return std::unexpected(failed(DriveOp::create_folder));
  if (auto e = enter(DriveOp::create_folder, *path)) return std::unexpected(*e);
  std::error_code ec;
  // Makes missing parents too and is no error when the folder exists, so repeating the call
  // succeeds.
  fs::create_directories(root_ / *path, ec);
  if (ec || !fs::is_directory(root_ / *path, ec)) return std::unexpected(failed(DriveOp::create_folder));
  return {};
}

void FolderDrive::fail(DriveFault fault) {
  std::lock_guard lock(mutex_);
  // Brought to the form enter compares with, so "/a//b" hits calls to "a/b". A path that can't be
  // normalised stays as given and matches nothing, since such calls are refused before enter.
  if (fault.path) fault.path = normalise(*fault.path).value_or(*fault.path);
  faults_.push_back({std::move(fault), 0});
}

void FolderDrive::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void FolderDrive::replace_get(std::string path, std::string bytes) {
  std::lock_guard lock(mutex_);
  replaced_[normalise(path).value_or(path)] = std::move(bytes);
}

void FolderDrive::duplicate_in_listing(std::string folder, std::string name) {
  std::lock_guard lock(mutex_);
  doubled_.emplace_back(normalise(folder).value_or(folder), std::move(name));
}

std::vector<DriveCall> FolderDrive::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t FolderDrive::count(DriveOp op) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Calls that were answered with a fault count as well, since enter logs before it looks at the
  // faults.
  for (const auto& c : calls_) n += c.op == op ? 1 : 0;
  return n;
}

void FolderDrive::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace quillory::testing
