// Tree check and removal on descriptors.
#include "core/themes/ops/theme_tree.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillory {
namespace {

// This sentence belongs to the check, which deletes nothing; after the next one, part of the tree
// may already be gone.
constexpr std::string_view kUninspectable = "The theme folder could not be inspected.";
constexpr std::string_view kNotCleaned = "The old theme files could not be cleaned up.";

// Walks the tree depth first. The counter is shared by reference, so the entry limit covers the
// whole tree and not each folder. The top folder is depth 0, so with a limit of 5 the deepest
// folder allowed is four levels below it.
Status check_folder(const ThemeFolderFd& folder, int depth, std::size_t& counter) {
  if (depth >= kThemeTreeMaxDepth) return fail(theme_refusal("The theme folder has unexpected nested folders."));
  QUILLORY_TRY_ASSIGN(auto names, theme_folder_names(folder, kUninspectable));
  for (const std::string& name : names) {
    // Folders count as entries too: the 132nd passes, the 133rd fails.
    if (++counter > kThemeTreeMaxEntries) return fail(theme_refusal("The theme folder contains too many files."));
    struct stat st {};
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(theme_refusal(kUninspectable));
    }
    // A folder on another device, such as a mount point, is not entered; it goes to the kind test,
    // which wants a regular file.
    if (S_ISDIR(st.st_mode) && st.st_dev == folder.dev) {
      QUILLORY_TRY_ASSIGN(auto sub, theme_folder_open_at(folder, name, kUninspectable));
      QUILLORY_TRY(check_folder(sub, depth + 1, counter));
    } else {
      QUILLORY_TRY(theme_kind_of(st, folder.dev, ThemePathWant::file));
    }
  }
  return {};
}

// Deletes what the folder holds. Entries are looked at again without
// following links: a folder is entered only through O_NOFOLLOW, anything else
// (a link put in since the check included) is unlinked itself.
bool empty_folder(const ThemeFolderFd& folder, int depth) {
  // Depth is tested again because the tree may have changed since the check.
  if (depth >= kThemeTreeMaxDepth) return false;
  auto names = theme_folder_names(folder, kNotCleaned);
  if (!names) return false;
  for (const std::string& name : *names) {
    struct stat st {};
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      auto sub = theme_folder_open_at(folder, name, kNotCleaned);
      if (!sub || !empty_folder(*sub, depth + 1)) return false;
      // The folder must be emptied first, as AT_REMOVEDIR fails on one that still has entries.
      if (::unlinkat(folder.fd.get(), name.c_str(), AT_REMOVEDIR) != 0) return false;
    } else if (::unlinkat(folder.fd.get(), name.c_str(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

Status theme_tree_check_at(const ThemeFolderFd& parent, const std::string& name) {
  QUILLORY_TRY_ASSIGN(auto top, theme_folder_open_at(parent, name, kUninspectable));
  std::size_t counter = 0;
  return check_folder(top, 0, counter);
}

Status theme_tree_remove_at(const ThemeFolderFd& parent, const std::string& name) {
  // The full check comes before the first deletion, so a refused tree is left whole.
  QUILLORY_TRY(theme_tree_check_at(parent, name));
  auto top = theme_folder_open_at(parent, name, kNotCleaned);
  // The order matters: contents, then the folder itself, then a sync of the parent to make the
  // removal last. A failed sync is reported although the tree is already gone.
  if (!top || !empty_folder(*top, 0) || ::unlinkat(parent.fd.get(), name.c_str(), AT_REMOVEDIR) != 0 ||
      ::fsync(parent.fd.get()) != 0) {
    return fail(theme_refusal(kNotCleaned));
  }
  return {};
}

Status theme_tree_check(const std::filesystem::path& folder) {
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(folder));
  return theme_tree_check_at(parent.first, parent.second);
}

Status theme_tree_remove(const std::filesystem::path& folder) {
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(folder));
  return theme_tree_remove_at(parent.first, parent.second);
}

}  // namespace quillory
