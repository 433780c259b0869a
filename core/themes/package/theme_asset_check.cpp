// Asset names to content checks, with their messages.
#include "core/themes/package/theme_asset_check.h"

#include <string>

#include "core/themes/package/theme_package.h"

namespace quillory {
namespace {

enum class PictureType { none, png, webp };

// Looks only at the leading bytes; whether the picture is whole is left to the decoders.
PictureType sniff(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return PictureType::png;
  // A WebP file has "RIFF", a four-byte size, then "WEBP" at offset 8. The length test comes first
  // because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return PictureType::webp;
  return PictureType::none;
}

}  // namespace

Status theme_asset_validate(std::string_view name, std::string_view bytes) {
  const std::string n(name);
  // Must come first: the code below takes any name that ends in neither .woff2 nor .png for a
  // WebP.
  if (!theme_asset_name_is_valid(name)) {
    return fail(CoreError::invalid_input(
        "Assets must be PNG/WebP in images/, WOFF2 in fonts/, or preview.png, with portable lower-case filenames."));
  }
  if (name.ends_with(".woff2")) {
    if (!theme_woff2_is_bounded(bytes)) return fail(CoreError::invalid_input(n + " is not a supported, bounded WOFF2 font."));
    return {};
  }
  // Size and signature are settled before a decoder runs, so a PNG named .webp is reported as the
  // wrong type and not as damaged.
  if (bytes.size() > kThemeMaxPictureBytes) return fail(CoreError::invalid_input(n + " exceeds 8 MB."));
  const PictureType expected = name.ends_with(".png") ? PictureType::png : PictureType::webp;
  if (sniff(bytes) != expected) return fail(CoreError::invalid_input(n + " is not the image type its name claims."));
  const bool decodes = expected == PictureType::png ? theme_png_decodes(bytes) : theme_webp_decodes(bytes);
  if (!decodes) return fail(CoreError::invalid_input(n + " is damaged or exceeds 4096 \u00d7 4096 pixels."));
  return {};
}

}  // namespace quillory
