// The preview checks, the theme read under the lock, the destination rules.
#include "core/themes/export/theme_export.h"

#include <png.h>

#include "core/io/path_inside.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/ops/theme_file_write.h"
#include "core/themes/ops/theme_journal.h"
#include "core/themes/ops/theme_ops_lock.h"
#include "core/themes/package/theme_asset_check.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/zip/theme_zip_build.h"

namespace quillory {
namespace {

// Runs the checks from cheapest to dearest: the byte count, then the shared content check, then
// libpng's simplified reader for the width and height. Only the header is read, so no pixel buffer
// is allocated.
Status preview_check(const std::string& png) {
  if (png.size() > kThemePreviewMaxBytes) return fail(theme_refusal("The theme preview exceeds 2 MB."));
  QUILLORY_TRY(theme_asset_validate("preview.png", png));
  png_image image{};
  // libpng refuses a png_image whose version field is not set, so this comes before the read call.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    png_image_free(&image);
    return fail(theme_refusal("The theme preview is not a PNG."));
  }
  const auto width = image.width;
  const auto height = image.height;
  // The read is never finished, so the state libpng holds behind the image has to be released
  // here.
  png_image_free(&image);
  // Both limits are inclusive: 1024 by 512 passes, while 1025 by 1 and 1 by 513 are refused.
  if (width == 0 || width > 1024 || height == 0 || height > 512) {
    return fail(theme_refusal("The theme preview must fit inside 1024 \u00d7 512 pixels."));
  }
  return {};
}

// The lock object lives until the return, so recovery, the theme read and the ZIP build all happen
// under one hold of it.
Result<std::string> zip_under_lock(const std::filesystem::path& themes_dir, std::string_view id,
                                   const std::optional<std::string>& preview_png) {
  QUILLORY_TRY_ASSIGN(const ThemeOpsLock lock, theme_ops_lock(themes_dir));
  QUILLORY_TRY(theme_journal_recover(lock));
  ThemePackage package;
  // A built-in id is settled first, so a folder of the same name under themes_dir is not read for
  // it.
  if (theme_is_builtin(id)) {
    QUILLORY_TRY_ASSIGN(package, builtin_theme_package(id));
  } else {
    // The id becomes a path component as it stands, which relies on core_theme_export_zip having
    // checked it.
    QUILLORY_TRY_ASSIGN(package, theme_folder_read(themes_dir / std::string(id)));
  }
  if (package.manifest.id != id) return fail(theme_refusal("theme.json id does not match its folder."));
  // The given preview replaces one the theme already carries; a plain insert would keep the old
  // picture.
  if (preview_png) package.assets.insert_or_assign("preview.png", *preview_png);
  return theme_zip_build(package);
}

}  // namespace

Result<std::string> core_theme_export_zip(const std::filesystem::path& themes_dir, std::string_view id,
                                          const std::optional<std::string>& preview_png) {
  // Both argument checks come before the lock is taken. With a bad preview and a bad id, the
  // preview's sentence is the one answered.
  if (preview_png) QUILLORY_TRY(preview_check(*preview_png));
  if (!theme_id_is_valid(id)) return fail(theme_refusal("Choose a valid theme id."));
  return zip_under_lock(themes_dir, id, preview_png);
}

Status core_theme_export(const std::filesystem::path& themes_dir, std::string_view id,
                         const std::filesystem::path& destination, const std::optional<std::string>& preview_png) {
  QUILLORY_TRY_ASSIGN(const std::string zip, core_theme_export_zip(themes_dir, id, preview_png));
  return core_theme_export_write(themes_dir, zip, destination);
}

Status core_theme_export_write(const std::filesystem::path& themes_dir, const std::string& zip,
                               const std::filesystem::path& destination) {
  // A bare "a.zip" has no parent path and "out/" has no file name, so both stop here.
  if (!destination.has_parent_path() || !destination.has_filename()) {
    return fail(theme_refusal("Choose a destination folder."));
  }
  std::error_code ec;
  const auto themes_real = std::filesystem::canonical(themes_dir, ec);
  if (ec) return fail(theme_refusal("The themes folder could not be resolved."));
  // The parent is resolved rather than the destination, because the file itself need not exist
  // yet. Comparing resolved paths also catches a parent that reaches the themes folder through a
  // link.
  const auto parent_real = std::filesystem::canonical(destination.parent_path(), ec);
  if (ec) return fail(theme_refusal("The export folder could not be resolved."));
  if (path_is_inside(parent_real, themes_real)) {
    return fail(theme_refusal("Export to a folder outside the installed themes."));
  }
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(parent_real / destination.filename()));
  const std::string name = destination.filename().string();
  QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists_at(parent.first, name));
  // A destination that is absent has no kind to check; one that is present must be a regular file
  // before it may be replaced.
  if (present) QUILLORY_TRY(theme_kind_check_at(parent.first, name, ThemePathWant::file));
  return theme_file_replace_at(parent.first, name, zip, "The theme ZIP could not be written.");
}

}  // namespace quillory
