// The theme contract: @font-face rules, decoration rules, declarations, paint
// slots and value rules.
#include "core/themes/contract/theme_contract.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/themes/contract/theme_contract_lengths.h"
#include "core/themes/contract/theme_contract_selectors.h"
#include "core/themes/contract/theme_contract_sets.h"
#include "core/themes/css/css_number.h"
#include "core/themes/css/theme_css_bounds.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_css_values.h"
#include "core/text/unicode.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/package/theme_package.h"

namespace quillory {
namespace {

using namespace theme_contract;
using Assets = std::map<std::string, std::string>;

// Judges a package style sheet rule by rule and stops at the first breach, returned as an
// invalid-input error that carries one sentence. theme_contract_check parses the text, limits its
// comments, then sends @font-face rules to check_font_face and the rest to check_style_rule. There
// the selectors settle whether a rule is decoration or control, and each declaration then passes
// the name, paint, value and image tests in that order. PaintSlots is built once per rule from the
// selectors and read by check_paint for each paint declaration of a control rule. No state is kept
// between rules.
CoreError breach(std::string_view sentence) { return CoreError::invalid_input(std::string(sentence)); }

template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view s) {
  return std::ranges::find(set, s) != set.end();
}

bool is_token_property(std::string_view name) { return theme_token_is_known(name) || in(kLocalTokens, name); }
// These names send a control rule's declaration on to check_paint. The tokens in kLocalTokens
// count as well, which is how --tab-floor gets there to be refused.
bool is_paint_property(std::string_view name) {
  return is_token_property(name) || name == "color" || name == "background" || name == "background-color";
}

bool alnum_dash(std::string_view s) {
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Status check_font_face(std::string_view id, const ThemeCssRule& rule, const Assets& assets) {
  bool family = false;
  bool src = false;
  for (const ThemeCssDeclaration& d : rule.declarations) {
    if (d.name == "font-family") {
      std::string_view v = d.value;
      while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
      // The theme id in front keeps a packaged family apart from other themes' families. With the
      // id "dusk", "dusk-Sans" leaves "Sans" and passes, while "Sans" alone fails. A fallback list
      // fails too, because the comma and the space are not letters, digits or dashes.
      const std::string prefix = std::string(id) + "-";
      if (!v.starts_with(prefix) || !alnum_dash(v.substr(prefix.size()))) {
        return fail(breach("A packaged font-family must start with the theme id and a dash."));
      }
      family = true;
    } else if (d.name == "src") {
      QUILLORY_TRY_ASSIGN(auto refs, theme_css_value_assets(d.value));
      // The count is tested first, so refs[0] is read only when exactly one reference exists. The
      // search for "local" covers the whole value, so a font file with that word in its name is
      // refused as well.
      if (refs.size() != 1 || !refs[0].starts_with("fonts/") || !assets.contains(refs[0]) ||
          d.value.find("local") != std::string::npos) {
        return fail(breach("A font src must name one of this package's fonts/."));
      }
      src = true;
    } else if (d.name == "font-style" || d.name == "font-weight" || d.name == "font-display") {
      // These descriptors are free in their wording but may not carry a reference to an asset.
      QUILLORY_TRY_ASSIGN(auto refs, theme_css_value_assets(d.value));
      if (!refs.empty()) return fail(breach("Invalid font descriptor."));
    } else {
      return fail(breach("Unsupported @font-face descriptor."));
    }
  }
  // Both flags can be judged only after the loop, since descriptors come in any order. A repeated
  // descriptor is allowed, but each copy has been checked.
  if (!family || !src) return fail(breach("@font-face requires font-family and src."));
  return {};
}

// The last value declared for a name in the rule.
const std::string* last_value(const ThemeCssRule& rule, std::string_view name) {
  // A later duplicate wins, as in the CSS cascade, so the scan runs to the end. The pointer refers
  // into the rule and is good only while the rule lives and stays unchanged; null means the name
  // was not declared.
  const std::string* found = nullptr;
  for (const ThemeCssDeclaration& d : rule.declarations) {
    if (d.name == name) found = &d.value;
  }
  return found;
}

// The values serve as indexes into PaintSlots::first_of, so they must run from 0 without gaps. A
// new slot also needs a larger first_of, a place in the list check_paint walks and a case in
// slot_refuses.
enum class Slot { card, button_or_notice, capture_inner, capture_field };

// The paint slot the selector names exactly, or none.
std::optional<Slot> paint_slot(std::string_view selector) {
  std::string s(text_trim_white_space(selector));
  // With one quote style, a single comparison below covers both ways of writing the mode
  // attribute.
  std::ranges::replace(s, '\'', '"');
  std::string_view rest = s;
  // Drops everything through the first ']', which is the theme scope. Without a bracket nothing is
  // left, and the test for a leading space then answers none.
  rest.remove_prefix(std::min(rest.size(), rest.find(']') == std::string_view::npos ? rest.size() : rest.find(']') + 1));
  constexpr std::string_view kDark = "[data-mode=\"dark\"]";
  // Only the dark qualifier is stepped over. A light or view qualifier stays at the front, so the
  // next test finds '[' instead of a space and the selector is no paint slot.
  if (rest.starts_with(kDark)) rest.remove_prefix(kDark.size());
  if (!rest.starts_with(' ')) return std::nullopt;
  // Exactly one space is removed and the remainder must match a slot as a whole. Two spaces, a '>'
  // or a trailing ":hover" therefore all end in none.
  rest.remove_prefix(1);
  if (rest == ".card") return Slot::card;
  // The prefix ".card.color-" is 12 characters long, so ".card.color-pink" leaves "pink" to look
  // up.
  if (rest.starts_with(".card.color-") && in(kCardColors, rest.substr(12))) return Slot::card;
  if (rest == ".btn" || rest == ".notice") return Slot::button_or_notice;
  if (rest == ".capture-inner") return Slot::capture_inner;
  if (rest == ".capture-field") return Slot::capture_field;
  return std::nullopt;
}

constexpr std::string_view kNoPaintSlot =
    "Paint overrides must use a contrast-checked slot without light, view, state or descendant qualifiers.";

// The sentence when the slot may not take the paint property, none when it may.
std::optional<std::string_view> slot_refuses(Slot slot, std::string_view name) {
  // Cards and buttons take opposite halves of the paint names: "--card-bg" passes on .card and
  // fails on .btn, while "background" passes on .btn and fails on .card. capture-inner takes both
  // kinds.
  switch (slot) {
    case Slot::card:
      if (!is_token_property(name)) return "Card paint overrides must use --card-bg and --card-ink so contrast is checked.";
      return std::nullopt;
    case Slot::button_or_notice:
      if (is_token_property(name)) return "Notice and button paint must use the root tokens, not local token overrides.";
      return std::nullopt;
    case Slot::capture_inner:
      return std::nullopt;
    case Slot::capture_field:
      if (name == "color" || name == "--ink" || name == "--ink-2" || name == "--ink-3" || name.starts_with("--tc-") ||
          name.starts_with("--hl-")) {
        return std::nullopt;
      }
      return "Capture field paint may change ink and note colors only; its ground belongs to capture-inner.";
  }
  return std::nullopt;
}

// Where a rule's selectors stand as paint slots, found once per rule: every
// paint declaration is then judged without walking the selectors again (a
// long selector list with many declarations cost their product).
struct PaintSlots {
  // The largest index stands for "no such selector", so std::min and the < comparisons work
  // without a special case.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::optional<Slot> first;                        // the first selector's slot
  std::size_t first_missing = kNone;                // the first selector that is no paint slot
  std::array<std::size_t, 4> first_of{kNone, kNone, kNone, kNone};  // the first selector of each slot

  // Visits each selector once and records the lowest index for each outcome. check_paint needs no
  // more than that to find the earliest refusal, because selectors of the same slot are refused
  // for the same reason.
  explicit PaintSlots(const std::vector<std::string_view>& selectors) {
    for (std::size_t i = 0; i < selectors.size(); ++i) {
      const std::optional<Slot> slot = paint_slot(selectors[i]);
      if (i == 0) first = slot;
      if (!slot) {
        first_missing = std::min(first_missing, i);
      } else {
        std::size_t& at = first_of[static_cast<std::size_t>(*slot)];
        at = std::min(at, i);
      }
    }
  }
};

// The first selector, in order, that cannot take the paint property decides.
Status check_paint(const PaintSlots& slots, std::size_t selector_count, std::string_view name) {
  // An empty selector list has no slot to refuse the paint.
  if (selector_count == 0) return {};
  if (name == "--tab-floor") {
    // Every selector refuses it, so the first one says why.
    if (!slots.first) return fail(breach(kNoPaintSlot));
    if (auto refused = slot_refuses(*slots.first, name)) return fail(breach(*refused));
    return fail(breach("The tab floor is not a paint token."));
  }
  // Starts from the first selector that is no slot at all, then lets a refusing slot take over if
  // it appears earlier. For ".btn, .card" with "color", the button slot accepts and the card slot
  // refuses at index 1, so the card sentence is returned; with "--card-bg" the button refuses at
  // index 0.
  std::size_t at = slots.first_missing;
  std::string_view sentence = kNoPaintSlot;
  for (const Slot slot : {Slot::card, Slot::button_or_notice, Slot::capture_inner, Slot::capture_field}) {
    const std::size_t first = slots.first_of[static_cast<std::size_t>(slot)];
    // Also skips slots the rule does not name, since their index is kNone and at is never larger
    // than that.
    if (first >= at) continue;
    if (auto refused = slot_refuses(slot, name)) {
      at = first;
      sentence = *refused;
    }
  }
  if (at == PaintSlots::kNone) return {};
  return fail(breach(sentence));
}

bool line_height_ok(std::string_view value) {
  if (value == "normal") return true;
  const auto n = css_number_read(value);
  // An unreadable number fails, and both ends of the range are allowed.
  return n && *n >= 1 && *n <= 3;
}

Status check_value_rules(const ThemeCssDeclaration& d) {
  const std::string& v = d.value;
  if (d.name == "font-size" && !font_size_in_bounds(v)) {
    return fail(breach("Theme font sizes must be 8\u201348px or an equivalent bounded relative size."));
  }
  if (d.name == "line-height" && !line_height_ok(v)) {
    return fail(breach("Theme line-height must be normal or between 1 and 3."));
  }
  // The property test must come first: the width check would refuse percentages and calc() in
  // properties that have nothing to do with borders.
  if (theme_property_sets_border_width(d.name) && !theme_border_widths_in_bounds(d.name, v)) {
    return fail(breach("Theme border widths must be 0\u201316px, thin, medium or thick."));
  }
  if ((d.name == "letter-spacing" || d.name == "word-spacing") && !theme_spacing_in_bounds(v)) {
    return fail(breach("Theme letter and word spacing must be normal or within 8px (0.5em) either way."));
  }
  // The next four names are missing from kStylingProperties, so a control rule is refused before
  // it gets here. Each declaration is tested, not just the winning one: "position: fixed" fails
  // even when "position: absolute" follows it.
  if (d.name == "position" && v != "absolute") return fail(breach("Decorations must use absolute positioning."));
  if (d.name == "pointer-events" && v != "none") return fail(breach("Decorations must not intercept input."));
  if (d.name == "z-index" && v != "-1" && v != "0") return fail(breach("Decorations must stay behind the controls."));
  if (d.name == "content" && v != "\"\"" && v != "''" && v != "none") {
    return fail(breach("Decorative content must be empty."));
  }
  if (auto bound = theme_value_bound_breach(d.name, v)) return fail(breach(*bound));
  return {};
}

Status check_style_rule(std::string_view id, const ThemeCssRule& rule, const Assets& assets) {
  const std::vector<std::string_view> selectors = theme_css_split_selectors(rule.prelude);
  std::size_t decorative = 0;
  // Starts false for an empty list, so that a rule without selectors cannot count as window
  // ground.
  bool all_window_ground = !selectors.empty();
  for (const std::string_view raw : selectors) {
    if (auto message = theme_contract_selector_breach(raw, id)) return fail(breach(*message));
    const std::string_view s = text_trim_white_space(raw);
    if (s.ends_with("::before") || s.ends_with("::after")) ++decorative;
    if (!s.ends_with(" .window::before")) all_window_ground = false;
  }
  // The checks below treat the rule as one kind or the other, so the count must be zero or the
  // full number of selectors. Two selectors with one "::before" among them fail here.
  if (decorative != 0 && decorative != selectors.size()) {
    return fail(breach("Decorative and control selectors cannot share a package rule."));
  }
  const bool decoration = decorative != 0;
  // Decorations are not limited to paint slots, so they hand over an empty list and no slot is
  // worked out for them.
  const PaintSlots slots(decoration ? std::vector<std::string_view>{} : selectors);
  if (decoration) {
    const std::string* pointer = last_value(rule, "pointer-events");
    const std::string* position = last_value(rule, "position");
    const std::string* z = last_value(rule, "z-index");
    // Presence is required here because an omitted property would fall back to its CSS default.
    // z-index 0 is asked for only when every selector ends in " .window::before"; a list that adds
    // ".card::before" must use -1.
    if (pointer == nullptr || *pointer != "none" || position == nullptr || *position != "absolute" || z == nullptr ||
        *z != (all_window_ground ? "0" : "-1")) {
      return fail(breach("Decorations require pointer-events:none, position:absolute and a safe z-index (-1; window ground 0)."));
    }
  }
  for (const ThemeCssDeclaration& d : rule.declarations) {
    // Only lower-case letters, digits and dashes may form a name. The set lookups below compare
    // exact bytes, so an escaped or upper-case spelling must not get as far as them.
    const bool bad_name = d.name.empty() || !std::ranges::all_of(d.name, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    // A '!' is refused anywhere in the value, even inside a quoted string.
    if (d.value.find('!') != std::string::npos || bad_name) {
      return fail(breach("Important declarations and escaped property names are not supported in packages."));
    }
    const bool styling_or_token = in(kStylingProperties, d.name) || is_token_property(d.name);
    if (decoration) {
      if (!styling_or_token && !in(kDecorationProperties, d.name)) {
        return fail(breach("The package cannot change " + d.name + "; it is outside the visual contract."));
      }
    } else if (!styling_or_token) {
      return fail(breach("The package cannot change " + d.name + "; it is outside the visual contract."));
    } else if (rule.nested) {
      // Rules marked nested, the conditional ones, may style decorations only. This comes after
      // the name test, so a forbidden property in such a rule gets the property sentence instead.
      return fail(breach("Conditional package rules may change decorations only."));
    }
    if (!decoration && is_paint_property(d.name)) QUILLORY_TRY(check_paint(slots, selectors.size(), d.name));
    QUILLORY_TRY(check_value_rules(d));
    // Runs for every declaration, whatever its property, so an image reference cannot enter
    // through a token value either. A value without references skips the loop.
    QUILLORY_TRY_ASSIGN(auto refs, theme_css_value_assets(d.value));
    for (const std::string& ref : refs) {
      if (!ref.starts_with("images/") || !assets.contains(ref) || !theme_asset_name_is_valid(ref)) {
        return fail(breach("A CSS image URL must name one of this package's images/."));
      }
    }
  }
  return {};
}

}  // namespace

bool font_size_in_bounds(std::string_view value) {
  struct Unit {
    std::string_view suffix;
    float low;
    float high;
  };
  // "rem" must stand before "em": "2rem" also ends in "em", and that entry would leave "2r" as the
  // number. The first matching suffix decides, with no later unit tried.
  static constexpr Unit kUnits[] = {{"px", 8, 48}, {"rem", 0.6f, 3}, {"em", 0.6f, 3}, {"%", 60, 300}};
  for (const Unit& u : kUnits) {
    if (!value.ends_with(u.suffix)) continue;
    const auto n = css_number_read(value.substr(0, value.size() - u.suffix.size()));
    if (!n) return false;
    // The bounds are floats, and 0.6f is slightly above the double 0.6. Comparing after the cast
    // lets "0.6em" meet its own lower bound.
    const auto f = static_cast<float>(*n);
    return f >= u.low && f <= u.high;
  }
  return false;
}

Status theme_contract_check(std::string_view theme_id, std::string_view css, const Assets& assets) {
  QUILLORY_TRY_ASSIGN(auto rules, theme_css_parse_rules(css));
  // Counted on the raw text, and only once it has parsed, so a parse error is reported ahead of
  // overlong comments.
  if (theme_css_comment_bytes(css) > kThemeMaxCommentBytes) return fail(breach(kThemeCommentsTooLong));
  for (const ThemeCssRule& rule : rules) {
    // The prelude must match exactly. Any other spelling goes to check_style_rule, where it is
    // judged as a selector.
    if (rule.prelude == "@font-face") {
      QUILLORY_TRY(check_font_face(theme_id, rule, assets));
    } else {
      QUILLORY_TRY(check_style_rule(theme_id, rule, assets));
    }
  }
  return {};
}

}  // namespace quillory
