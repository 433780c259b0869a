/*
 * Reads family names from fontconfig and turns them into a sorted list for display.
 * installed_font_families copies each font's names and languages into plain entries, and
 * font_family_list does the rest without touching fontconfig: pick one name per entry, count it,
 * check it, sort, drop twins. Two lower-casings are at work, the full Unicode one for the order
 * and the ASCII one for language tags and twins.
 */
#include "desktop/fonts/font_families.h"

#include <fontconfig/fontconfig.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace quillory::desktop {

namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass through unchanged, so "É" is
  // not folded here.
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return out;
}

// Every letter of any script lower-cased, by Unicode's full mappings and
// without a locale's special rules.
std::string full_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool english(std::string_view language) {
  const auto lower = ascii_lower(language);
  return lower == "en" || lower.starts_with("en-") || lower.starts_with("en_");
}

}  // namespace

CommandError fonts_unavailable_error() {
  return CommandError{"fonts_unavailable", "Quillory could not read the installed fonts.", std::nullopt};
}

bool font_family_name_allowed(std::string_view name) {
  if (name.empty()) return false;
  std::size_t units = 0;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (i < length) {
    UChar32 c = 0;
    // U8_NEXT moves i past one character and leaves c negative on ill-formed bytes, so this loop
    // checks the encoding as well.
    U8_NEXT(name.data(), i, length, c);
    if (c < 0) return false;
    units += c > 0xFFFF ? 2 : 1;
    if (units > kFontNameMaxUnits) return false;
    const bool allowed = c == ' ' || c == '-' || c == '.' || c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (!allowed) return false;
  }
  return true;
}

std::string font_family_pick(const FontFamilyNames& family) {
  if (family.names.empty()) return {};
  // Bounded by both lists, as a name may have no language; such a name can only be picked by
  // coming first.
  for (std::size_t i = 0; i < family.names.size() && i < family.languages.size(); ++i) {
    if (english(family.languages[i])) return family.names[i];
  }
  return family.names.front();
}

std::expected<std::vector<std::string>, CommandError> font_family_list(const std::vector<FontFamilyNames>& entries) {
  std::unordered_set<std::string> families;  // the picked names, one per family
  std::vector<std::pair<std::string, std::string>> keyed;  // lower-cased in full, as named
  for (const auto& entry : entries) {
    auto name = font_family_pick(entry);
    // Names are counted before the name rule is applied, so a disallowed family still uses up the
    // limit: 4,096 distinct names pass, and one more fails the whole list.
    if (name.empty() || !families.insert(name).second) continue;
    if (families.size() > kFontFamiliesMax) return std::unexpected(fonts_unavailable_error());
    if (!font_family_name_allowed(name)) continue;
    // std::move is only a cast here; the pair takes over the contents of name after full_lower has
    // read them.
    keyed.emplace_back(full_lower(name), std::move(name));
  }
  // Stable, so among names with equal keys the one met first in entries comes first and is the one
  // kept: "Beta Sans" followed by "beta sans" leaves "Beta Sans".
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
  std::vector<std::string> out;
  std::string previous;  // the last name kept, ASCII letters lower-cased
  for (auto& [key, name] : keyed) {
    std::string folded = ascii_lower(name);
    if (!out.empty() && folded == previous) continue;
    previous = std::move(folded);
    out.push_back(std::move(name));
  }
  return out;
}

std::expected<std::vector<std::string>, CommandError> installed_font_families() {
  if (FcInitBringUptoDate() == FcFalse) return std::unexpected(fonts_unavailable_error());
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  // The empty pattern matches every font; the object set limits what comes back to these two
  // properties, and the null ends its argument list.
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
  if (!pattern || !objects) return std::unexpected(fonts_unavailable_error());
  std::unique_ptr<FcFontSet, FontSetFree> set(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!set) return std::unexpected(fonts_unavailable_error());

  std::vector<FontFamilyNames> entries;
  entries.reserve(static_cast<std::size_t>(set->nfont));
  for (int f = 0; f < set->nfont; ++f) {
    FontFamilyNames family;
    FcChar8* value = nullptr;
    // The strings belong to the pattern, so they are copied before set is freed. The first index
    // without a value ends the loop.
    for (int n = 0; FcPatternGetString(set->fonts[f], FC_FAMILY, n, &value) == FcResultMatch; ++n) {
      family.names.emplace_back(reinterpret_cast<const char*>(value));
    }
    for (int n = 0; FcPatternGetString(set->fonts[f], FC_FAMILYLANG, n, &value) == FcResultMatch; ++n) {
      family.languages.emplace_back(reinterpret_cast<const char*>(value));
    }
    if (!family.names.empty()) entries.push_back(std::move(family));
  }
  return font_family_list(entries);
}

}  // namespace quillory::desktop
