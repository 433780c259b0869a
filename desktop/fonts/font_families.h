// The installed font families the editor offers: one name per family, its
// English name where it has one, else its first.
//
//   auto names = installed_font_families();   // sorted, no case duplicates
//
// A name is listed when it is 1 to 128 UTF-16 code units long and made only
// of letters and digits (any script), spaces, "-", "." and "_"; any other
// family is left out. The list is sorted by the names with every letter
// lower-cased (any script), byte by byte, keeping the earlier of names that
// compare equal, and a name equal (ignoring ASCII case) to the one kept
// before it is dropped.
// fontconfig is asked to look for newly installed fonts first. It lists one
// entry per distinct family-name list, so each style of a large family that
// names itself apart ("Noto Sans" beside "Noto Sans Light") is an entry of
// its own; entries that pick the same name are one family. More than 4,096
// families or a fontconfig failure is the fonts_unavailable error.
//
// Threads: blocks on the font folders; any thread that may block.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

inline constexpr std::size_t kFontFamiliesMax = 4096;
inline constexpr std::size_t kFontNameMaxUnits = 128;

// One family's names with their languages, as the font collection gives them.
struct FontFamilyNames {
  std::vector<std::string> names;
  std::vector<std::string> languages;  // may be shorter than names
};

[[nodiscard]] CommandError fonts_unavailable_error();

// Whether a family name may be listed (the rule above).
[[nodiscard]] bool font_family_name_allowed(std::string_view name);
// The English name ("en", "en-us" and the like), else the first; empty when none.
[[nodiscard]] std::string font_family_pick(const FontFamilyNames& family);
// The answer made from the collection's entries in its order; more than
// 4,096 families (entries with the same picked name counted once) fails.
[[nodiscard]] std::expected<std::vector<std::string>, CommandError> font_family_list(
    const std::vector<FontFamilyNames>& entries);

[[nodiscard]] std::expected<std::vector<std::string>, CommandError> installed_font_families();

}  // namespace quillory::desktop
