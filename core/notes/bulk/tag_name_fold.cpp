/*
 * Converts the UTF-8 name to ICU's own string type, lower-cases it there in place and converts the
 * result back to UTF-8.
 */
#include "core/notes/bulk/tag_name_fold.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quillory {

std::string tag_name_fold(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace quillory
