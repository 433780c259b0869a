// Built-in themes: names, portable copies, copy recognition.
#include "core/themes/builtin/builtin_themes.h"

#include <algorithm>
#include <set>

#include "core/detection/regex.h"
#include "core/text/unicode.h"
#include "core/themes/builtin/builtin_theme_data.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_css_rename.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/package/theme_manifest_rules.h"

namespace quillory {
namespace {

using TokenMap = std::map<std::string, std::string>;

// Works left to right and never rescans what it inserted, so a replacement that holds the search
// text cannot loop. The search text must not be empty, or each hit would leave the position where
// it was.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool is_font_token(std::string_view name) { return name.size() >= 7 && name.starts_with("--font-"); }

// The token rules of the sheet with their theme tokens taken out: a rule
// left with nothing vanishes.
Result<std::string> strip_token_rules(std::string_view id, std::string_view text) {
  // One selector of this theme, with or without a mode. The id goes into the pattern as it is, so
  // it must hold no character that means something in a regex.
  const std::string s = "\\[data-theme=\"" + std::string(id) + "\"\\](?:\\[data-mode=\"(?:light|dark)\"\\])?";
  // A list of such selectors, then one block without inner braces. A rule on [data-theme="ink"]
  // .card does not match, as only white space may stand between the last selector and the brace.
  const detect::Regex rule(s + "(?:\\s*,\\s*" + s + ")*\\s*\\{([^{}]*)\\}");
  std::string out;
  std::size_t copied = 0;
  bool broken = false;
  rule.for_each(text, [&](const detect::RegexMatch& m) {
    out.append(text.substr(copied, m.start() - copied));
    copied = m.end();
    // The match is parsed on its own, so its rule is the first in the result. A failure is kept in
    // a flag, as the callback cannot return it, and is answered after the walk.
    auto rules = theme_css_parse_rules_lenient(m.text(text));
    if (!rules || rules->empty()) {
      broken = true;
      return;
    }
    std::vector<ThemeCssDeclaration> kept;
    for (ThemeCssDeclaration& d : (*rules)[0].declarations) {
      // For --ink:#000;color:red only color:red is kept, as the known token travels in the
      // manifest instead.
      if (!theme_token_is_known(d.name)) kept.push_back(std::move(d));
    }
    if (kept.empty()) return;
    out += (*rules)[0].prelude;
    out += '{';
    css_declarations_join(out, std::move(kept));
    out += '}';
  });
  if (broken) return fail(CoreError::internal());
  out.append(text.substr(copied));
  return out;
}

ThemeManifest copy_manifest(std::string_view id, TokenMap light, TokenMap dark) {
  ThemeManifest m;
  m.schema_version = 1;
  m.id = id;
  m.name = builtin_theme_name(id);
  m.version = "1.0.0";
  m.author.name = "Tallowmere";
  m.date = "2026-09-18";
  m.description = "A portable copy of the Quillory " + std::string(id) + " theme.";
  m.license = "Theme: all rights reserved. Bundled font licenses are included in theme.css.";
  m.tokens.light = std::move(light);
  m.tokens.dark = std::move(dark);
  return m;
}

// Two absent lists do not count as equal, so a sheet without comparable tokens matches nothing.
bool same_tokens(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
  return a && b && *a == *b;
}

}  // namespace

std::optional<std::string_view> builtin_theme_css(std::string_view id) {
  for (const BuiltinThemeSheet& sheet : builtin_theme_sheets()) {
    if (sheet.id == id) return sheet.css;
  }
  return std::nullopt;
}

std::string builtin_theme_name(std::string_view id) {
  if (id == "legalpad") return "Legal pad";
  if (id == "torn") return "Torn paper";
  std::string name(id);
  // Subtracting 32 turns an ASCII lower-case letter into its capital, z (122) into Z (90),
  // whatever the locale; an empty id or one that starts with a digit stays as it is.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

Result<ThemePackage> builtin_theme_package(std::string_view id) {
  const auto sheet = builtin_theme_css(id);
  if (!sheet) return fail(CoreError::invalid_input("Unknown built-in theme."));
  return builtin_portable_package(id, *sheet);
}

// Three passes: the double-quoted name, the single-quoted name, then the bare word. The last also
// reads what the first two wrote, so the portable name must not contain the family as a whole
// word, or it would be replaced twice.
std::string css_font_family_rename(std::string_view text, std::string_view family, std::string_view portable) {
  const std::string quoted_portable = "\"" + std::string(portable) + "\"";
  std::string out = replace_all(text, "\"" + std::string(family) + "\"", quoted_portable);
  out = replace_all(out, "'" + std::string(family) + "'", quoted_portable);
  if (family.find(' ') != std::string_view::npos) return out;
  std::string escaped;
  for (const char c : family) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  const detect::Regex word("\\b" + escaped + "\\b");
  std::string result;
  std::size_t copied = 0;
  word.for_each(out, [&](const detect::RegexMatch& m) {
    result.append(out, copied, m.start() - copied);
    result.append(portable);
    copied = m.end();
  });
  result.append(out, copied, std::string::npos);
  return result;
}

// Splits a sheet in two: known tokens go to the manifest's light and dark maps, the rest stays as
// CSS. The font families the sheet names then get names that start with the id and are packed with
// their faces and licences.
Result<ThemePackage> builtin_portable_package(std::string_view id, std::string_view sheet) {
  const std::string text = replace_all(sheet, "\r\n", "\n");
  const std::string base = "[data-theme=\"" + std::string(id) + "\"]";
  const std::string light_selector = base + "[data-mode=\"light\"]";
  const std::string dark_selector = base + "[data-mode=\"dark\"]";
  QUILLORY_TRY_ASSIGN(auto rules, theme_css_parse_rules_lenient(text));
  TokenMap light;
  TokenMap dark;
  for (const ThemeCssRule& rule : rules) {
    const auto pieces = theme_css_split_selectors(rule.prelude);
    // Light means that each selector in the list is the bare theme or its light mode. The
    // emptiness test is needed because all_of is true for an empty list.
    const bool is_light = !pieces.empty() && std::ranges::all_of(pieces, [&](std::string_view p) {
      const std::string_view t = text_trim_white_space(p);
      return t == base || t == light_selector;
    });
    TokenMap* target = is_light ? &light : rule.prelude == dark_selector ? &dark : nullptr;
    if (target == nullptr) continue;
    for (const ThemeCssDeclaration& d : rule.declarations) {
      // A token stated twice keeps its last value, as in the cascade.
      if (theme_token_is_known(d.name)) target->insert_or_assign(d.name, d.value);
    }
  }
  QUILLORY_TRY_ASSIGN(std::string rest, strip_token_rules(id, text));

  // Families the sheet names, in byte order of the family name.
  std::set<std::string_view> families;
  for (const BuiltinFontFace& face : builtin_font_faces()) {
    if (text.find(face.family) != std::string::npos) families.insert(face.family);
  }
  auto portable_name = [&](std::string_view slug) { return std::string(id) + "-" + std::string(slug); };
  for (const std::string_view family : families) {
    // The family came from this same table, so the search cannot fail.
    const auto face = std::ranges::find(builtin_font_faces(), family, &BuiltinFontFace::family);
    const std::string portable = portable_name(face->slug);
    for (TokenMap* map : {&light, &dark}) {
      for (auto& [name, value] : *map) {
        if (is_font_token(name)) value = css_font_family_rename(value, family, portable);
      }
    }
    // The rest is renamed before the licences are added, so their wording keeps the plain family
    // name.
    rest = css_font_family_rename(rest, family, portable);
  }

  ThemePackage package;
  std::string header;
  std::set<std::string_view> used_slugs;
  for (const BuiltinFontFace& face : builtin_font_faces()) {
    if (!families.contains(face.family)) continue;
    package.assets.insert_or_assign("fonts/" + std::string(face.file), std::string(face.data));
    header += "@font-face{font-family:\"" + portable_name(face.slug) + "\";";
    header += face.descriptors;
    // This path equals the asset key above, which ties the face to its bytes.
    header += " src:url(\"fonts/" + std::string(face.file) + "\") format(\"woff2\");}\n";
    used_slugs.insert(face.slug);
  }
  std::string licenses;
  for (const BuiltinFontLicense& license : builtin_font_licenses()) {
    if (!used_slugs.contains(license.slug)) continue;
    // A comment end inside the licence would close the CSS comment early and turn the remaining
    // licence text into CSS.
    const std::string body = replace_all(replace_all(license.text, "\r\n", "\n"), "*/", "* /");
    licenses += "/* Font license: " + std::string(license.slug) + "\n" + body + "\n*/\n";
  }
  // The old and the new id are the same here, so the theme keeps its name; what counts is the form
  // the token pass writes.
  QUILLORY_TRY_ASSIGN(package.css, theme_css_rename(header + licenses + rest, id, id, false));
  // The token pass drops comments that no rule follows: a sheet of token
  // rules only would lose the licences its fonts must travel with.
  if (!licenses.empty() && package.css.find("/* Font license: ") == std::string::npos) {
    package.css += '\n';
    package.css += licenses;
    // The sheet ends at its last token, as the token pass leaves every sheet.
    package.css.pop_back();
  }
  package.manifest = copy_manifest(id, std::move(light), std::move(dark));
  return package;
}

// The id alone picks the candidate, after two ids are mapped to the built-ins they stand for. That
// built-in's copy is made afresh, renamed to the installed id and compared by CSS tokens, then by
// manifest tokens; assets are not compared.
std::optional<std::string> builtin_copy_origin(const ThemePackage& theme) {
  const std::string& installed_id = theme.manifest.id;
  std::string origin = installed_id;
  if (origin == "polaroid") origin = "snapshot";
  if (origin == "liquidglass") origin = "glassy";
  const auto sheet = builtin_theme_css(origin);
  if (!sheet) return std::nullopt;
  auto copy = builtin_portable_package(origin, *sheet);
  if (!copy) return std::nullopt;
  auto renamed = theme_css_rename(copy->css, origin, installed_id, false);
  if (!renamed) return std::nullopt;
  if (!same_tokens(css_comparable_tokens(*renamed), css_comparable_tokens(theme.css))) return std::nullopt;
  if (copy->manifest.tokens != theme.manifest.tokens) return std::nullopt;
  return origin;
}

// Unlike builtin_copy_origin, this tries the rows whatever the package's id is and leaves the
// manifest's tokens out, so a copy with changed token values still counts.
bool package_is_builtin_copy(const ThemePackage& package) {
  const auto tokens = css_comparable_tokens(package.css);
  if (!tokens) return false;
  for (const CanonicalTheme& row : canonical_theme_table()) {
    // The cheap half first: a copy carries every font file of its theme.
    if (!std::ranges::all_of(row.fonts, [&](const std::string& f) { return package.assets.contains(f); })) continue;
    auto renamed = theme_css_rename(row.css, row.id, package.manifest.id, false);
    if (renamed && same_tokens(css_comparable_tokens(*renamed), tokens)) return true;
  }
  return false;
}

// Undoes the portable names in font tokens by rewriting each value token by token: with id jotter,
// jotter-nunito becomes Nunito in quotes. Values of other tokens are not touched.
std::pair<TokenMap, TokenMap> font_tokens_restore_builtin(std::string_view id, TokenMap light, TokenMap dark) {
  for (TokenMap* map : {&light, &dark}) {
    for (auto& [name, value] : *map) {
      if (!is_font_token(name)) continue;
      const std::vector<CssToken> tokens = css_tokenize(value);
      // White space and comments at the end are cut, so the rewritten value lacks them.
      std::size_t last = tokens.size();
      while (last > 0 && tokens[last - 1].is_space_or_comment()) --last;
      std::string written;
      bool stopped = false;
      for (std::size_t i = 0; i < last && !stopped; ++i) {
        const CssToken& t = tokens[i];
        // A value that opens a block, such as var(--x, jotter-nunito), is left exactly as it was:
        // what was written so far is thrown away.
        if (t.opens_block()) {
          stopped = true;
          break;
        }
        if (t.kind == CssTokenKind::ident || t.kind == CssTokenKind::string) {
          const auto face = std::ranges::find_if(builtin_font_faces(), [&](const BuiltinFontFace& f) {
            // The length is compared first, which keeps the index of the hyphen in range:
            // jotter-jetbrains-mono has 6 + 1 + 14 = 21 characters.
            return t.value.size() == id.size() + 1 + f.slug.size() && t.value.starts_with(id) &&
                   t.value[id.size()] == '-' && std::string_view(t.value).substr(id.size() + 1) == f.slug;
          });
          if (face != builtin_font_faces().end()) {
            css_write_string(written, face->family);
            continue;
          }
        }
        css_token_write(written, t, value);
      }
      if (!stopped) value = std::move(written);
    }
  }
  return {std::move(light), std::move(dark)};
}

std::span<const CanonicalTheme> canonical_theme_table() {
  static const std::vector<CanonicalTheme> table = [] {
    std::vector<CanonicalTheme> rows;
    for (const BuiltinThemeSheet& sheet : builtin_theme_sheets()) {
      auto copy = builtin_portable_package(sheet.id, sheet.css);
      // Every built-in's copy succeeds (the tests make every one); a row that
      // failed is left out rather than kept empty, which would match an empty sheet.
      if (!copy) continue;
      CanonicalTheme row{std::string(sheet.id), std::move(copy->css), {}};
      for (const auto& [name, bytes] : copy->assets) row.fonts.push_back(name);
      rows.push_back(std::move(row));
    }
    return rows;
  }();
  return table;
}

}  // namespace quillory
