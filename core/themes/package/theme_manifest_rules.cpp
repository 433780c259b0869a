// Manifest field, date and token rules.
#include "core/themes/package/theme_manifest_rules.h"

#include <algorithm>

#include "core/text/unicode.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/css/theme_css_bounds.h"
#include "core/themes/css/theme_css_values.h"

namespace quillory {
namespace {

CoreError manifest_refusal(std::string sentence) { return CoreError::invalid_input(std::move(sentence)); }

// Decodes one UTF-8 scalar (the text is known to be valid).
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // pass the single-byte test below.
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  // The lead byte alone gives the length and how many of its bits are payload. For 0xC3 0xA9 the
  // length is 2, the lead keeps 0x03, and 0x03 << 6 joined with 0x29 gives U+00E9.
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
  for (std::size_t k = 1; k < len && pos + k < text.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  }
  pos += len;
  return cp;
}

bool two_digits(std::string_view s, int& out) {
  // The size test comes first so that both index reads are in range.
  if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
  out = (s[0] - '0') * 10 + (s[1] - '0');
  return true;
}

}  // namespace

// An exact, case-sensitive match against the token list, leading dashes included.
bool theme_token_is_known(std::string_view name) {
  return std::ranges::find(kThemeTokenNames, name) != kThemeTokenNames.end();
}

bool text_is_clean_within(std::string_view text, std::size_t max_chars, bool not_blank) {
  // Validation has to come before the loop, because next_scalar trusts the lead byte for its
  // length.
  if (!text_utf8_valid(text)) return false;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_scalar(text, pos);
    // Tested on decoded scalars, not bytes: U+00C5 is stored as 0xC3 0x85, and its second byte
    // alone would look like a control character.
    if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F)) return false;
    // The count rises before the comparison, so exactly max_chars characters pass and the scan
    // stops at the first one beyond.
    if (++count > max_chars) return false;
  }
  return !not_blank || !text_trim_white_space(text).empty();
}

// A control character, bad UTF-8, excess length and forbidden blankness all yield the same
// sentence; only the "nonempty" part varies, with not_blank.
std::optional<std::string> theme_manifest_text_check(std::string_view field, std::string_view text,
                                                     std::size_t limit, bool not_blank) {
  if (text_is_clean_within(text, limit, not_blank)) return std::nullopt;
  std::string message = "theme.json ";
  message += field;
  message += " must be ";
  if (not_blank) message += "nonempty and ";
  message += "at most ";
  message += std::to_string(limit);
  message += " characters of text.";
  return message;
}

bool theme_date_is_real(std::string_view date) {
  // The fixed length makes the index reads and both substr calls below stay inside the text.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  int year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (date[i] < '0' || date[i] > '9') return false;
    year = year * 10 + (date[i] - '0');
  }
  int month = 0;
  int day = 0;
  if (!two_digits(date.substr(5, 2), month) || !two_digits(date.substr(8, 2), day)) return false;
  // The month range must be settled before kDays is indexed with month - 1.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 divides by 100 but not by 400, so its February has 28 days; 2000 divides by 400 and gets
  // 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= days;
}

Result<ThemeManifest> theme_manifest_parse(std::string_view bytes) {
  // Measured on the raw bytes before any parsing, so the parser is not handed more than 65536
  // bytes.
  if (bytes.size() > 65536) return fail(manifest_refusal("theme.json exceeds 64 KB."));
  auto manifest = json_parse_theme_manifest(bytes);
  if (!manifest) return fail(manifest_refusal("theme.json does not match the theme schema."));
  QUILLORY_TRY(theme_manifest_check(*manifest));
  return std::move(*manifest);
}

Status theme_manifest_check(const ThemeManifest& m) {
  if (m.schema_version != 1) return fail(manifest_refusal("theme.json schemaVersion must be 1."));
  if (!theme_id_is_valid(m.id)) return fail(manifest_refusal("theme.json id must be a valid theme id."));
  // Rows point at the manifest's own strings rather than copying them; a null text marks an
  // optional field that is absent.
  struct Field {
    std::string_view name;
    const std::string* text;
    std::size_t limit;
    bool not_blank;
  };
  // Row order is report order: with both name and version wrong, the name is reported. Limits
  // count characters.
  const Field fields[] = {
      {"name", &m.name, 80, true},
      {"author.name", &m.author.name, 80, true},
      {"version", &m.version, 40, true},
      {"description", &m.description, 2000, false},
      {"license", &m.license, 200, true},
      {"author.email", m.author.email ? &*m.author.email : nullptr, 254, false},
      {"author.website", m.author.website ? &*m.author.website : nullptr, 2048, false},
  };
  for (const Field& f : fields) {
    // Absent differs from empty: an email that is present but "" still goes through the check, and
    // passes because its row allows blanks.
    if (f.text == nullptr) continue;
    if (auto message = theme_manifest_text_check(f.name, *f.text, f.limit, f.not_blank)) {
      return fail(manifest_refusal(std::move(*message)));
    }
  }
  if (!theme_date_is_real(m.date)) return fail(manifest_refusal("theme.json date must be a real date in YYYY-MM-DD form."));
  // Presence is checked before the maps' contents, so a missing token is reported ahead of an
  // unknown name or a bad value.
  for (const std::string_view token : kThemeTokenNames) {
    if (!m.tokens.light.contains(std::string(token))) {
      return fail(manifest_refusal("theme.json light tokens are missing " + std::string(token) + "."));
    }
  }
  for (std::size_t i = 0; i < kThemeDarkRequiredTokens; ++i) {
    if (!m.tokens.dark.contains(std::string(kThemeTokenNames[i]))) {
      return fail(manifest_refusal("theme.json dark tokens are missing " + std::string(kThemeTokenNames[i]) + "."));
    }
  }
  for (const auto* map : {&m.tokens.light, &m.tokens.dark}) {
    for (const auto& [name, value] : *map) {
      if (!theme_token_is_known(name)) return fail(manifest_refusal("theme.json contains an unknown token: " + name + "."));
      // The explicit length 5 keeps the NUL in the searched set, which a plain literal would end
      // at. Braces and semicolons are refused because theme_tokens_css writes the value as it
      // stands inside a declaration block. The 2048 limit is in bytes, unlike the text fields.
      if (value.empty() || value.size() > 2048 || value.find_first_of(std::string_view("!{};\0", 5)) != std::string::npos) {
        return fail(manifest_refusal("theme.json has an invalid value for " + name + "."));
      }
      // A value the CSS reader refuses, such as attr(x), fails with the reader's own sentence; one
      // it accepts may still name an asset, which the next line refuses.
      QUILLORY_TRY_ASSIGN(auto refs, theme_css_value_assets(value));
      if (!refs.empty()) return fail(manifest_refusal(name + " must be a token value, not an asset URL."));
      if (auto bound = theme_value_bound_breach(name, value)) {
        return fail(manifest_refusal("theme.json has an invalid value for " + name + ". " + std::string(*bound)));
      }
    }
  }
  return {};
}

// Nothing is checked or escaped here: id, names and values are copied as they are, so the manifest
// should have passed theme_manifest_check first.
std::string theme_tokens_css(const ThemeManifest& manifest) {
  std::string out;
  auto block = [&](std::string_view selector_tail, const std::map<std::string, std::string>& tokens) {
    out += "[data-theme=\"";
    out += manifest.id;
    out += "\"]";
    out += selector_tail;
    out += '{';
    for (const auto& [name, value] : tokens) {
      out += name;
      out += ':';
      out += value;
      out += ';';
    }
    out += "}\n";
  };
  block("", manifest.tokens.light);
  // The second attribute selector makes this rule more specific, so dark values override light
  // ones, while tokens missing from the dark map keep their light value.
  block("[data-mode=\"dark\"]", manifest.tokens.dark);
  return out;
}

bool theme_folder_entry_is_listed(std::string_view name) {
  return !name.starts_with(".theme-stage-") && !name.starts_with(".theme-backup-");
}

}  // namespace quillory
