#include "core/vault/labels/vault_label.h"

#include "core/detection/unicode_scan.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

constexpr std::size_t kLabelMaxChars = 80;
// No character takes more than four bytes in UTF-8.
constexpr std::size_t kLabelMaxBytes = kLabelMaxChars * 4;

}  // namespace

Result<std::string> vault_label_check(std::string_view label) {
  // A label that is not UTF-8 could not be written to the page or a sync file
  // later, so it is refused here, where the user can still change it.
  const std::string_view trimmed = text_trim_white_space(label);
  if (trimmed.empty() || trimmed.size() > kLabelMaxBytes || !text_utf8_valid(trimmed) ||
      text_scalar_count(trimmed) > kLabelMaxChars) {
    return fail(CoreError::invalid_input("a vault label needs 1 to 80 characters"));
  }
  return std::string(trimmed);
}

bool vault_label_looks_like_file(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = text.substr(dot + 1);
  std::size_t chars = 0;
  for (std::size_t at = 0; at < extension.size();) {
    const detect::Decoded d = detect::utf8_decode(extension, at);
    if (!detect::is_alphanumeric(d.cp) || ++chars > 8) return false;
    at += d.len;
  }
  return chars >= 1;
}

bool vault_text_has_alnum(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    if (detect::is_alphanumeric(d.cp)) return true;
    at += d.len;
  }
  return false;
}

}  // namespace quillory
