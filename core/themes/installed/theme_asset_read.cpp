// The asset read: the id and name rules, the folders opened by descriptor,
// the manifest's id, canonical containment, then the capped read and the
// content check.
#include "core/themes/installed/theme_asset_read.h"

#include "core/io/path_inside.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/package/theme_asset_check.h"
#include "core/themes/package/theme_folder_fd.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/package/theme_package.h"

namespace quillory {
namespace {

// Shared by the name rules and the containment check, so a caller cannot tell those two refusals
// apart.
constexpr std::string_view kInvalid = "Invalid theme asset.";
constexpr std::string_view kFolderUnreadable = "The theme folder could not be read.";
constexpr std::string_view kAssetFolderUnreadable = "The asset folder could not be read.";

}  // namespace

Result<ThemeAsset> theme_asset_read(const std::filesystem::path& themes_dir, std::string_view id,
                                    std::string_view asset) {
  // These checks touch no file. They also make the id and asset fit to be used as path components
  // further down.
  if (!theme_id_is_valid(id) || theme_id_is_reserved(id) || !theme_asset_name_is_valid(asset)) {
    return fail(theme_refusal(kInvalid));
  }
  const std::string folder_name(id);
  // The parent is opened first so that the themes folder is itself opened by name below a
  // descriptor, which is how a linked themes folder gets refused.
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(themes_dir));
  QUILLORY_TRY_ASSIGN(ThemeFolderFd themes, theme_folder_open_at(parent.first, parent.second, kFolderUnreadable));
  QUILLORY_TRY_ASSIGN(ThemeFolderFd folder, theme_folder_open_at(themes, folder_name, kFolderUnreadable));

  // The manifest is read before the asset is looked for, so a theme without a readable theme.json
  // serves nothing, even if the picture exists.
  QUILLORY_TRY_ASSIGN(const std::string manifest_bytes,
                      theme_file_read_at(folder, "theme.json", kThemeMaxManifestBytes));
  QUILLORY_TRY_ASSIGN(const ThemeManifest manifest, theme_manifest_parse(manifest_bytes));
  if (manifest.id != id) return fail(theme_refusal("Theme identity does not match its folder."));

  std::string file(asset);
  // Declared outside the branch because dir may point to it until the final read.
  ThemeFolderFd sub;
  const ThemeFolderFd* dir = &folder;
  // "images/bg.png" is cut at 6 into the folder "images" and the file "bg.png"; "preview.png" has
  // no slash and is read from the theme folder itself.
  if (const std::size_t cut = asset.find('/'); cut != std::string_view::npos) {
    QUILLORY_TRY_ASSIGN(sub, theme_folder_open_at(folder, std::string(asset.substr(0, cut)), kAssetFolderUnreadable));
    dir = &sub;
    file = std::string(asset.substr(cut + 1));
  }

  // Containment by resolved paths as well: the descriptors above already
  // refused every link, so this only ever agrees with them.
  std::error_code ec;
  const std::filesystem::path theme_path = themes_dir / folder_name;
  const auto theme_real = std::filesystem::canonical(theme_path, ec);
  if (ec) return fail(theme_refusal("Theme folder is unavailable."));
  // canonical fails for a path that does not exist, so a missing asset is refused here, before the
  // read is tried.
  const auto asset_real = std::filesystem::canonical(theme_path / std::string(asset), ec);
  if (ec) return fail(theme_refusal("Theme asset is unavailable."));
  if (!path_is_inside(asset_real, theme_real)) return fail(theme_refusal(kInvalid));

  ThemeAsset out;
  // The picture limit stands unless the name ends in .woff2. Any name ending in neither .woff2 nor
  // .png is labelled image/webp, so allowing another ending in the name rule means changing this
  // choice too.
  std::size_t limit = kThemeMaxPictureBytes;
  if (asset.ends_with(".woff2")) {
    out.content_type = "font/woff2";
    limit = kThemeMaxFontBytes;
  } else {
    out.content_type = asset.ends_with(".png") ? "image/png" : "image/webp";
  }
  // The read goes through the open descriptor and not through asset_real, so the path resolved
  // above serves for checking only.
  QUILLORY_TRY_ASSIGN(out.bytes, theme_file_read_at(*dir, file, limit));
  // The type was chosen from the name alone; this compares the bytes with that claim before they
  // are returned.
  QUILLORY_TRY(theme_asset_validate(asset, out.bytes));
  return out;
}

}  // namespace quillory
