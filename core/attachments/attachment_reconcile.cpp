// The picture folder against the picture table.
#include "core/attachments/attachment_reconcile.h"

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/io/private_folders.h"
#include "core/store/query.h"
#include "core/text/unicode.h"
#include "core/time/time.h"

namespace quillory {

namespace fs = std::filesystem;

namespace {

// Collects the entries before removing them, so the folder does not change while it is being read.
// A folder that cannot be opened, such as a missing one, ends the step quietly.
void empty_tmp(const fs::path& tmp) {
  std::error_code ec;
  fs::directory_iterator it(tmp, ec);
  if (ec) return;
  std::vector<fs::path> debris;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    debris.push_back(it->path());
  }
  for (const auto& p : debris) {
    std::error_code ignored;
    // Each entry has its own ignored error, so one that cannot be removed does not keep the rest.
    fs::remove_all(p, ignored);
  }
}

// Returns trashed files to the paths their hashes give. Trash entries that no row names stay where
// they are, and the renames wait until the listing is done.
void bring_back(const fs::path& attachments_dir, const std::set<std::string, std::less<>>& known) {
  std::error_code ec;
  fs::directory_iterator it(attachments_dir / ".trash", ec);
  if (ec) return;
  std::vector<std::pair<fs::path, fs::path>> moves;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!known.contains(name)) continue;
    auto home = attachment_file_path(attachments_dir, name);
    if (!home) continue;
    std::error_code st;
    // Looks at the entry itself and does not follow links, so even a dangling link counts as
    // occupying the place. A rename would otherwise replace what is there.
    if (fs::exists(fs::symlink_status(*home, st))) continue;
    moves.emplace_back(it->path(), *home);
  }
  for (const auto& [from, to] : moves) {
    std::error_code ignored;
    // The hash's subfolder may have gone along with the file, so it is made before the rename.
    if (make_private_folders(to.parent_path()) == 0) fs::rename(from, to, ignored);
  }
}

// Lists the subfolders, then their strays, and moves files only after both listings are complete.
void set_strays_aside(const fs::path& attachments_dir, const std::set<std::string, std::less<>>& known,
                      Timestamp cutoff) {
  std::error_code ec;
  fs::directory_iterator top(attachments_dir, ec);
  if (ec) return;
  std::vector<fs::path> folders;
  for (; top != fs::directory_iterator(); top.increment(ec)) {
    if (ec) break;
    const std::string name = top->path().filename().string();
    if (name == ".trash" || name == "tmp") continue;
    std::error_code st;
    // `is_directory` follows links, so the second test is what keeps a linked folder from being
    // walked and files elsewhere from being moved.
    if (top->is_directory(st) && !top->is_symlink(st)) folders.push_back(top->path());
  }
  std::vector<std::pair<fs::path, std::string>> strays;
  for (const auto& folder : folders) {
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::string name = it->path().filename().string();
      if (!text_utf8_valid(name) || known.contains(name)) continue;
      auto modified = file_modified_at(it->path());
      // A file whose modification time cannot be read stays. With a one-day cutoff, one changed 23
      // hours ago stays and one changed 25 hours ago goes.
      if (modified && *modified < cutoff) strays.emplace_back(it->path(), std::move(name));
    }
  }
  for (const auto& [path, name] : strays) (void)attachment_move_to_trash(attachments_dir, path, name);
}

}  // namespace

Status attachments_reconcile_files(Connection& conn, const fs::path& attachments_dir) {
  empty_tmp(attachments_dir / "tmp");

  // A failed read must return here: going on with an empty set would make every day-old picture
  // file look like a stray.
  QUILLORY_TRY_ASSIGN(auto hashes, query_rows(conn, "SELECT hash FROM attachments", {}, rows::text0));
  std::set<std::string, std::less<>> known(std::make_move_iterator(hashes.begin()),
                                           std::make_move_iterator(hashes.end()));

  bring_back(attachments_dir, known);
  set_strays_aside(attachments_dir, known, time_now_ms() - std::chrono::seconds(86'400));
  return {};
}

}  // namespace quillory
