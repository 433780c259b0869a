// Listing and inspecting installed theme folders.
#include "core/themes/installed/themes_installed.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "core/text/unicode.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/legacy/legacy_theme_css.h"
#include "core/themes/ops/theme_journal.h"
#include "core/themes/package/theme_folder_fd.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/validate/theme_package_validate.h"

namespace quillory {
namespace {

// Invalid UTF-8 sequences replaced by U+FFFD, one for each bad byte.
std::string lossy_text(std::string_view bytes) {
  // Valid text is returned as it stands; only text with a bad byte in it takes the slower walk
  // below.
  if (text_utf8_valid(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t best = 0;
    // Lengths are tried from the shortest up, and a cut-off character is not valid UTF-8, so the
    // first length that passes is one whole character. Four bytes is the longest a UTF-8 character
    // gets.
    for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
      if (text_utf8_valid(bytes.substr(i, len))) {
        best = len;
        break;
      }
    }
    if (best == 0) {
      // No length passed, so this byte alone is replaced and the walk resumes at the next one:
      // "bad\xffname" keeps "bad", gets one U+FFFD, then keeps "name".
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += bytes.substr(i, best);
      i += best;
    }
  }
  return out;
}

constexpr std::string_view kCssUnreadable = "theme.css could not be read.";

Result<ThemeEntry> inspect_legacy(const std::filesystem::path& folder, std::string_view id) {
  const std::filesystem::path css_path = folder / "theme.css";
  struct stat st {};
  // A legacy sheet may be a link to one kept elsewhere (a package folder may
  // hold no link at all).
  if (::stat(css_path.c_str(), &st) != 0) return fail(theme_refusal("there is no theme.css in this folder."));
  // Something there that is no file (a folder named theme.css, a device) is
  // not even opened: it cannot be read as a sheet.
  if (!S_ISREG(st.st_mode)) return fail(theme_refusal(kCssUnreadable));
  // The division drops the remainder, so a sheet of 262145 bytes is reported as 256 KB.
  if (st.st_size > static_cast<off_t>(kThemeMaxCssBytes)) {
    return fail(theme_refusal("theme.css is " + std::to_string(st.st_size / 1024) +
                              " KB, and a theme's CSS has to be under 256 KB."));
  }
  // What is opened must still be a regular file: a FIFO or device put in its
  // place after the check neither blocks nor streams the read, and a file
  // that grew past the limit meanwhile is not taken in whole.
  const UniqueFd fd(::open(css_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat opened {};
  std::string css;
  // The order matters: the descriptor is tested before fstat uses it, and fstat must succeed
  // before its size is read. The size comes from the opened file, not from the earlier look at the
  // path.
  if (!fd.ok() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      fd_read_all(fd.get(), static_cast<std::size_t>(opened.st_size), kThemeMaxCssBytes, css) != FdReadEnd::whole) {
    return fail(theme_refusal(kCssUnreadable));
  }
  if (!text_utf8_valid(css)) return fail(theme_refusal("theme.css is not UTF-8 text."));
  QUILLORY_TRY_ASSIGN(ThemeGround ground, legacy_theme_css_check(css, id));
  // The ground colours are strings of their own, not views into the sheet, so moving css away
  // leaves them intact. A legacy theme has no manifest, hence the empty metadata.
  return ThemeEntry{std::string(id), theme_name_from_id(id), std::move(css), std::move(ground), std::nullopt, true};
}

}  // namespace

std::string theme_name_from_id(std::string_view id) {
  std::string out;
  std::size_t start = 0;
  // The bound is <= because the last piece ends at id.size(), which puts start one past it and
  // ends the loop. For "a--b" the pieces are "a", "" and "b", and the empty one adds neither a
  // letter nor a space.
  while (start <= id.size()) {
    const std::size_t dash = std::min(id.find('-', start), id.size());
    std::string piece(id.substr(start, dash - start));
    if (!piece.empty()) {
      if (piece[0] >= 'a' && piece[0] <= 'z') piece[0] = static_cast<char>(piece[0] - 'a' + 'A');
      if (!out.empty()) out += ' ';
      out += piece;
    }
    start = dash + 1;
  }
  return out;
}

// Runs no recovery itself: both callers here settle the journal first, and another caller that
// needs settled folders must do the same. The name checks come before any file access, so a
// refused name never becomes part of a path.
Result<ThemeEntry> theme_folder_inspect(const std::filesystem::path& themes_dir, std::string_view id) {
  if (!theme_id_is_valid(id)) {
    return fail(theme_refusal(
        "a theme folder's name is its id, so it may only use lower-case letters, digits and dashes, and has to start "
        "with a letter and be no longer than 40 characters."));
  }
  if (theme_is_builtin(id)) {
    return fail(theme_refusal("Quillory ships a theme called " + std::string(id) + ". Give this folder another name."));
  }
  // These two ids are read as other themes' names, so a folder using one is refused even if its
  // contents are in order.
  if (id == "polaroid" || id == "liquidglass") {
    return fail(theme_refusal("Quillory reads " + std::string(id) + " as its theme " +
                              (id == "polaroid" ? "snapshot" : "glassy") + ". Give this folder another name."));
  }
  const std::filesystem::path folder = themes_dir / std::string(id);
  struct stat st {};
  // lstat does not follow a link, so a theme.json that is a link, even a dangling one, still makes
  // this a package. Only ENOENT and ENOTDIR mean it is absent; with any other error the folder is
  // refused, as it might be a package wrongly judged by the legacy rules.
  if (::lstat((folder / "theme.json").c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return fail(theme_refusal("theme.json could not be inspected."));
    return inspect_legacy(folder, id);
  }
  QUILLORY_TRY_ASSIGN(ThemePackage package, theme_folder_read(folder));
  if (package.manifest.id != id) return fail(theme_refusal("theme.json id does not match its folder."));
  QUILLORY_TRY_ASSIGN(ValidatedTheme validated, theme_package_validate(package));
  ThemeEntry entry;
  entry.id = std::string(id);
  // The name is copied out here because the manifest is moved away whole a few lines below.
  entry.name = package.manifest.name;
  entry.css = std::move(validated.css);
  entry.ground = ThemeGround{std::move(validated.ground_light), std::move(validated.ground_dark)};
  entry.metadata = std::move(package.manifest);
  return entry;
}

std::optional<ThemeEntry> theme_entry_read(const std::filesystem::path& themes_dir, std::string_view id) {
  // A failed recovery and a refused folder both end as nullopt, so a caller that needs the reason
  // has to use the listing or the inspection.
  if (!theme_ops_recover(themes_dir)) return std::nullopt;
  auto entry = theme_folder_inspect(themes_dir, id);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

InstalledThemes themes_list_installed(const std::filesystem::path& themes_dir) {
  InstalledThemes out;
  if (Status recovered = theme_ops_recover(themes_dir); !recovered) {
    // With the journal unsettled no folder is inspected; the whole result is this one entry, under
    // the id "themes".
    out.skipped.push_back({"themes", recovered.error().detail()});
    return out;
  }
  auto parent = theme_parent_open(themes_dir);
  if (!parent) return out;
  auto folder = theme_folder_open_at(parent->first, parent->second, kThemeCouldNotRead);
  if (!folder) return out;
  auto names = theme_folder_names(*folder, kThemeCouldNotRead);
  if (!names) return out;
  std::vector<std::string> listed;
  for (const std::string& name : *names) {
    struct stat st {};
    // The lookup is relative to the opened folder and does not follow links, so a linked directory
    // fails the S_ISDIR test. A differing device number marks a mount point. What is dropped here
    // does not appear in skipped either.
    if (::fstatat(folder->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_dev != folder->dev || !theme_folder_entry_is_listed(name)) continue;
    listed.push_back(name);
  }
  // Both result lists inherit this byte order: "a-b" precedes "a1", and capitals precede
  // lower-case letters.
  std::ranges::sort(listed);
  for (const std::string& name : listed) {
    auto entry = theme_folder_inspect(themes_dir, name);
    if (entry) {
      out.themes.push_back(std::move(*entry));
    } else {
      out.skipped.push_back({lossy_text(name), entry.error().detail()});
    }
  }
  return out;
}

}  // namespace quillory
