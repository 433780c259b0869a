// The sheet's totals, read from each declaration's tokens. A package value
// has already kept its own bounds when this runs, so a shadow layer is its
// lengths in order (offsets, then blur) and a color.
#include "core/themes/css/theme_css_budget.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/text/unicode.h"
#include "core/themes/css/css_number.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_css_bounds.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_css_values.h"

namespace quillory {
namespace {

char lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_byte(c);
  return out;
}

// The slots the page draws once for every note, result, tile or day: a
// window shows about 20 of them at a time, and each paints its own copy.
constexpr std::string_view kRepeatedSlots[] = {
    "card", "card-pin", "card-head", "card-kind", "card-time", "card-actions", "card-body", "card-foot", "tag",
    "linkpreview", "favicon", "swatch", "todo", "due", "vault-mask", "vault-value", "showmore", "secret-mask",
    "dayhead", "dayhead-label", "daytrail", "dayhead-count", "result", "tile", "chunk-outcome", "chunk-answer",
    "chunk-note", "chunk-full",
};

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// The classes a compound names, in order.
std::vector<std::string_view> classes_of(std::string_view compound) {
  std::vector<std::string_view> out;
  for (std::size_t at = compound.find('.'); at != std::string_view::npos; at = compound.find('.', at + 1)) {
    std::size_t end = at + 1;
    while (end < compound.size() && name_char(compound[end])) ++end;
    out.push_back(compound.substr(at + 1, end - at - 1));
  }
  return out;
}

bool is_repeated_slot(std::string_view name) {
  return std::ranges::find(kRepeatedSlots, name) != std::end(kRepeatedSlots);
}

// Whether the (lower-cased) selector names one of the repeated slots.
bool repeats(std::string_view selector) { return std::ranges::any_of(classes_of(selector), is_repeated_slot); }

// The compounds of a (lower-cased, trimmed) selector, split at its
// combinators: white space and ">" (the contract allows no others).
std::vector<std::string_view> compounds_of(std::string_view selector) {
  std::vector<std::string_view> out;
  std::size_t begin = std::string_view::npos;
  for (std::size_t i = 0; i <= selector.size(); ++i) {
    const bool cut = i == selector.size() || selector[i] == '>' || selector[i] == ' ' || selector[i] == '\t' ||
                     selector[i] == '\n' || selector[i] == '\r' || selector[i] == '\f';
    if (cut && begin != std::string_view::npos) {
      out.push_back(selector.substr(begin, i - begin));
      begin = std::string_view::npos;
    } else if (!cut && begin == std::string_view::npos) {
      begin = i;
    }
  }
  return out;
}

// The elements a note's body draws, several to a note (list items, links,
// code, quotes, headings, pictures), and the buttons each card carries.
constexpr std::string_view kNoteElements[] = {"a", "code", "pre", "ul", "ol", "li", "blockquote", "mark", "kbd",
                                              "i", "h1", "h2", "img", "button"};

// The element a compound names before its classes and pseudo-classes, if any.
std::string_view element_of(std::string_view compound) {
  std::size_t end = 0;
  while (end < compound.size() && compound[end] >= 'a' && compound[end] <= 'z') ++end;
  while (end < compound.size() && compound[end] >= '0' && compound[end] <= '9') ++end;
  return compound.substr(0, end);
}

bool is_state_or_variant(std::string_view name) {
  return name.starts_with("is-") || name.starts_with("kind-") || name.starts_with("color-") || name == "chunk";
}

// Whether a compound names a slot the page draws once and that holds no
// notes: anything but the window, a per-note slot, or a state or variant.
bool holds_no_notes(std::string_view compound) {
  return std::ranges::any_of(classes_of(compound), [](std::string_view name) {
    return name != "window" && !is_repeated_slot(name) && !is_state_or_variant(name);
  });
}

// How many copies of what the selector styles a window draws: a per-note
// slot (or a part of one) once for each note shown; an element of the notes'
// bodies, styled by its name alone, several times for each note, unless a
// slot drawn once and holding no notes encloses it; anything else once.
std::size_t copies_of(std::string_view selector) {
  const std::vector<std::string_view> compounds = compounds_of(selector);
  if (compounds.empty()) return 1;
  const std::string_view subject = compounds.back();
  const std::string_view element = element_of(subject);
  const bool note_element = std::ranges::find(kNoteElements, element) != std::end(kNoteElements) &&
                            classes_of(subject).empty();
  if (note_element &&
      (repeats(selector) || std::none_of(compounds.begin(), compounds.end() - 1, holds_no_notes))) {
    return kThemeNoteElementWeight;
  }
  return repeats(selector) ? kThemeRepeatedSlotWeight : 1;
}

// Whether the selector styles the window or another element that encloses
// every note (nothing in it is a slot drawn for every note, or one drawn
// once that holds none).
bool encloses_every_note(std::string_view selector) {
  const std::vector<std::string_view> compounds = compounds_of(selector);
  return !repeats(selector) && std::none_of(compounds.begin(), compounds.end(), holds_no_notes);
}

// Whether the selector names a card or its body, which hold each note's
// text: a text shadow given there is drawn under every run of it.
bool holds_note_text(std::string_view selector) {
  return std::ranges::any_of(classes_of(selector), [](std::string_view name) {
    return name == "card" || name == "card-body";
  });
}

// Whether the selector's subject is a card itself (its last compound holds
// the class card, and no decoration of it).
bool is_card(std::string_view selector) {
  const std::size_t space = selector.find_last_of(" >+~");
  const std::string_view subject = space == std::string_view::npos ? selector : selector.substr(space + 1);
  if (subject.find("::") != std::string_view::npos) return false;
  for (std::size_t at = subject.find(".card"); at != std::string_view::npos; at = subject.find(".card", at + 1)) {
    if (at + 5 == subject.size() || !name_char(subject[at + 5])) return true;
  }
  return false;
}

bool is_shadow_property(std::string_view name) {
  return name == "box-shadow" || name == "text-shadow" || name == "--shadow-card" || name == "--shadow-pop";
}

// The shadow token the var() at `i` reads and nothing else, if any.
std::string_view shadow_token_read(const std::vector<CssToken>& tokens, std::size_t i) {
  std::string_view name;
  for (std::size_t j = i + 1; j < std::min(tokens[i].block_end, tokens.size()); ++j) {
    if (tokens[j].is_space_or_comment()) continue;
    if (!name.empty() || tokens[j].kind != CssTokenKind::ident) return {};
    name = tokens[j].value;
  }
  return name == "--shadow-card" || name == "--shadow-pop" ? name : std::string_view();
}

// The heaviest value each shadow token is given in one mode; a token used
// whole weighs as much as that (as much as a token may hold when the
// rules never give it).
struct TokenCosts {
  std::optional<ThemePaintCost> card;
  std::optional<ThemePaintCost> pop;
  [[nodiscard]] ThemePaintCost of(std::string_view name) const {
    const auto& known = name == "--shadow-card" ? card : pop;
    if (known) return *known;
    return {kThemeMaxShadowTokenLayers, static_cast<double>(kThemeMaxShadowTokenLayers) * kThemeMaxShadowBlurPx, 0, 0};
  }
};

// Adds the blurred layers of one shadow list.
void add_shadows(std::string_view value, const TokenCosts& tokens_given, ThemePaintCost& cost) {
  const std::vector<CssToken> tokens = css_tokenize(value);
  std::size_t parts = 0;
  std::size_t lengths = 0;
  double blur = 0;
  std::string_view token;
  const auto end_layer = [&] {
    if (parts == 1 && !token.empty()) {
      const ThemePaintCost given = tokens_given.of(token);
      cost.blurred_shadows += given.blurred_shadows;
      cost.wide_blur_px += given.wide_blur_px;
    } else if (blur > 0) {
      ++cost.blurred_shadows;
      if (blur > kThemeWideBlurPx) cost.wide_blur_px += blur;
    }
    parts = lengths = 0;
    blur = 0;
    token = {};
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const CssToken& t = tokens[i];
    if (t.is_space_or_comment()) continue;
    if (t.kind == CssTokenKind::comma) {
      end_layer();
      continue;
    }
    ++parts;
    if (t.kind == CssTokenKind::function && ascii_lower(t.value) == "var") token = shadow_token_read(tokens, i);
    if (t.kind == CssTokenKind::number || t.kind == CssTokenKind::dimension) {
      if (lengths == 2) blur = css_number_read(css_number_text(t, value)).value_or(0);
      ++lengths;
    }
    if (t.opens_block()) i = std::min(t.block_end, tokens.size());
  }
  end_layer();
}

void add_gradients(std::string_view value, ThemePaintCost& cost) {
  for (const CssToken& t : css_tokenize(value)) {
    if (t.kind == CssTokenKind::function && ascii_lower(t.value).ends_with("gradient")) ++cost.gradients;
  }
}

// Adds the pictures a painting value names: each a layer, and the pixels
// the page decodes and scales to draw it (a picture that is not one of the
// package's own, as a built-in sheet's drawn ones, adds its layer alone).
void add_pictures(std::string_view name, std::string_view value, const ThemePictureSizes& sizes,
                  ThemePaintCost& cost) {
  if (name != "background" && name != "background-image" && !name.starts_with("--")) return;
  const auto urls = theme_css_value_assets(value);
  if (!urls) return;
  for (const std::string& url : *urls) {
    ++cost.pictures;
    if (const auto found = sizes.find(url); found != sizes.end()) cost.picture_pixels += static_cast<double>(found->second);
  }
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Whether the selector only ever styles one element at a time: a state
// (under the pointer, focused, active, being edited, the drop target) held
// by the element it styles, or by the one note, result or tile that
// encloses it. A state held by the window or another enclosing slot styles
// every note inside it at once, so it is counted as any other selector.
bool one_at_a_time(std::string_view selector) {
  const std::vector<std::string_view> compounds = compounds_of(selector);
  const auto in_state = [](std::string_view compound) {
    for (const std::string_view only : {":hover", ":active", ":focus", ".is-editing", ".is-active", ".is-target"}) {
      for (std::size_t at = compound.find(only); at != std::string_view::npos; at = compound.find(only, at + 1)) {
        const std::size_t end = at + only.size();
        // ":focus" covers ":focus-visible" and ":focus-within"; a class must end where its name does.
        if (only.front() == ':' || end == compound.size() || !name_char(compound[end])) return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < compounds.size(); ++i) {
    if (!in_state(compounds[i])) continue;
    if (i + 1 == compounds.size() || std::ranges::any_of(classes_of(compounds[i]), is_repeated_slot)) return true;
  }
  return false;
}

// The mode qualifier taken out, so that a decoration restyled for one mode
// is still the one decoration.
std::string without_mode(std::string_view selector) {
  std::string out(text_trim_white_space(selector));
  for (const std::string_view q : {"[data-mode=\"light\"]", "[data-mode=\"dark\"]", "[data-mode='light']",
                                   "[data-mode='dark']"}) {
    for (std::size_t at = out.find(q); at != std::string::npos; at = out.find(q)) out.erase(at, q.size());
  }
  return out;
}

bool is_decoration(std::string_view selector) {
  return selector.ends_with("::before") || selector.ends_with("::after");
}

// A px length's number, as the value bounds let a decoration's lengths be.
std::optional<double> px_of(const std::string& value, const CssToken& t) {
  if (t.kind != CssTokenKind::dimension || ascii_lower(t.value) != "px") return std::nullopt;
  return css_number_read(std::string_view(value).substr(t.begin, t.number_end - t.begin));
}

// Whether the rule makes its decoration small: a width and height of at most
// the small size, or a line at most the line width across, in px.
bool small_decoration(const ThemeCssRule& rule) {
  std::optional<double> width;
  std::optional<double> height;
  for (const ThemeCssDeclaration& d : rule.declarations) {
    const std::string name = ascii_lower(d.name);
    if (name != "width" && name != "height") continue;
    const std::vector<CssToken> tokens = css_tokenize(d.value);
    const auto length = std::ranges::find_if(tokens, [](const CssToken& t) { return !t.is_space_or_comment(); });
    (name == "width" ? width : height) = length == tokens.end() ? std::nullopt : px_of(d.value, *length);
  }
  const auto within = [](std::optional<double> px, double most) { return px && *px <= most; };
  return (within(width, kThemeSmallDecorationPx) && within(height, kThemeSmallDecorationPx)) ||
         within(width, kThemeDecorationLinePx) || within(height, kThemeDecorationLinePx);
}

// Whether a repeated slot's decoration keeps near its slot: no offset further
// outside it than its reach, and no transform but a small one's rotation.
bool keeps_to_its_slot(const ThemeCssRule& rule) {
  const bool small = small_decoration(rule);
  const double reach = small ? kThemeSmallDecorationReachPx : kThemeRepeatedDecorationReachPx;
  return std::ranges::all_of(rule.declarations, [&](const ThemeCssDeclaration& d) {
    const std::string name = ascii_lower(d.name);
    const std::vector<CssToken> tokens = css_tokenize(d.value);
    if (name == "transform") {
      return std::ranges::all_of(tokens, [&](const CssToken& t) {
        if (t.kind == CssTokenKind::function) return small && ascii_lower(t.value) == "rotate";
        return t.kind != CssTokenKind::ident || ascii_lower(t.value) == "none";
      });
    }
    if (name != "top" && name != "left" && name != "right" && name != "bottom" && name != "inset") return true;
    return std::ranges::all_of(tokens, [&](const CssToken& t) {
      if (t.kind == CssTokenKind::number || t.kind == CssTokenKind::percentage) {
        const auto n = css_number_read(std::string_view(d.value).substr(t.begin, t.number_end - t.begin));
        return n && *n >= 0;
      }
      if (t.kind != CssTokenKind::dimension) return true;
      const auto px = px_of(d.value, t);
      return px && *px >= -reach;
    });
  });
}

}  // namespace

ThemeSheetCost theme_css_paint_cost(const std::vector<ThemeCssRule>& rules, const ThemePictureSizes& pictures) {
  struct Styled {
    const ThemeCssRule* rule;
    std::string selector;
    bool modes[2];  // light, dark
  };
  std::vector<Styled> styled;
  for (const ThemeCssRule& rule : rules) {
    if (rule.prelude.starts_with("@")) continue;
    for (const std::string_view raw : theme_css_split_selectors(rule.prelude)) {
      std::string selector = ascii_lower(text_trim_white_space(raw));
      if (one_at_a_time(selector)) continue;
      const bool dark = contains(selector, "[data-mode=\"dark\"]") || contains(selector, "[data-mode='dark']");
      const bool light = contains(selector, "[data-mode=\"light\"]") || contains(selector, "[data-mode='light']");
      styled.push_back({&rule, std::move(selector), {!dark, !light}});
    }
  }
  ThemeSheetCost sheet;
  for (int mode = 0; mode < 2; ++mode) {
    // First the heaviest value each shadow token is given, read as a
    // literal list (a token that names the other token weighs the bound).
    TokenCosts given;
    std::set<const ThemeCssRule*> seen;
    for (const Styled& s : styled) {
      if (!s.modes[mode] || !seen.insert(s.rule).second) continue;
      for (const ThemeCssDeclaration& d : s.rule->declarations) {
        if (d.name != "--shadow-card" && d.name != "--shadow-pop") continue;
        ThemePaintCost one;
        add_shadows(d.value, TokenCosts{}, one);
        auto& heaviest = d.name == "--shadow-card" ? given.card : given.pop;
        if (!heaviest || std::tie(one.wide_blur_px, one.blurred_shadows) >
                             std::tie(heaviest->wide_blur_px, heaviest->blurred_shadows)) {
          heaviest = one;
        }
      }
    }
    ThemePaintCost& cost = mode == 0 ? sheet.light : sheet.dark;
    std::set<std::string> decorations;
    // What a rule asks of one element, read once per rule: as any element,
    // and as a card (whose own shadow drawing the card token replaces the
    // copy counted for the token; anywhere else it is one more).
    struct RuleCost {
      ThemePaintCost any;
      ThemePaintCost card;
      ThemePaintCost text;  // its text shadows, which the text under the element inherits
    };
    std::map<const ThemeCssRule*, RuleCost> read;
    const auto rule_cost = [&](const ThemeCssRule& rule) -> const RuleCost& {
      auto [at, fresh] = read.try_emplace(&rule);
      if (!fresh) return at->second;
      TokenCosts as_card = given;
      as_card.card = ThemePaintCost{};
      for (const ThemeCssDeclaration& d : rule.declarations) {
        // A token holds one value where it is drawn: its heaviest is added once, below.
        if (ascii_lower(d.name) == "text-shadow") {
          add_shadows(d.value, given, at->second.text);
        } else if (is_shadow_property(d.name) && !d.name.starts_with("--")) {
          add_shadows(d.value, given, at->second.any);
          add_shadows(d.value, as_card, at->second.card);
        }
        add_gradients(d.value, at->second.any);
        add_pictures(ascii_lower(d.name), d.value, pictures, at->second.any);
      }
      at->second.card.gradients = at->second.any.gradients;
      at->second.card.pictures = at->second.any.pictures;
      at->second.card.picture_pixels = at->second.any.picture_pixels;
      return at->second;
    };
    for (const Styled& s : styled) {
      if (!s.modes[mode]) continue;
      const std::size_t copies = copies_of(s.selector);
      const RuleCost& r = rule_cost(*s.rule);
      const ThemePaintCost& one = is_card(s.selector) ? r.card : r.any;
      // A text shadow reaches all the text under what it styles: on the
      // window, every note's; on a slot drawn for every note, each note's.
      const bool over_notes = copies == 1 && encloses_every_note(s.selector);
      const std::size_t text_copies = over_notes ? kThemeRepeatedSlotWeight : copies;
      const std::size_t text_runs =
          over_notes || (copies == kThemeRepeatedSlotWeight && holds_note_text(s.selector)) ? kThemeNoteElementWeight
                                                                                             : copies;
      ThemePaintCost each;
      each.blurred_shadows = one.blurred_shadows * copies + r.text.blurred_shadows * text_copies;
      each.wide_blur_px =
          one.wide_blur_px * static_cast<double>(copies) + r.text.wide_blur_px * static_cast<double>(text_copies);
      cost.blurred_text_runs += r.text.blurred_shadows * text_runs;
      each.gradients = one.gradients * copies;
      cost.blurred_shadows += each.blurred_shadows;
      cost.wide_blur_px += each.wide_blur_px;
      cost.gradients += each.gradients;
      cost.pictures += one.pictures * copies;
      cost.picture_pixels += one.picture_pixels * static_cast<double>(copies);
      if (is_decoration(s.selector) &&
          decorations.insert(without_mode(s.selector)).second) {
        cost.decorations += copies;
        if (copies > 1 && !small_decoration(*s.rule)) cost.large_repeated_decorations += copies;
      }
    }
    // Every card draws the card token; the pop token is drawn by one
    // pop-up at a time.
    for (const auto& [token, copies] : {std::pair{given.card, kThemeRepeatedSlotWeight}, std::pair{given.pop, std::size_t{1}}}) {
      if (!token) continue;
      cost.blurred_shadows += token->blurred_shadows * copies;
      cost.wide_blur_px += token->wide_blur_px * static_cast<double>(copies);
    }
  }
  return sheet;
}

double theme_paint_shares(const ThemePaintCost& cost) {
  const auto share = [](auto total, auto bound) { return static_cast<double>(total) / static_cast<double>(bound); };
  return share(cost.blurred_shadows, kThemeBudgetBlurredShadows) + share(cost.wide_blur_px, kThemeBudgetWideBlurPx) +
         share(cost.gradients, kThemeBudgetGradients) + share(cost.decorations, kThemeBudgetDecorations) +
         share(cost.large_repeated_decorations, kThemeBudgetLargeRepeatedDecorations) +
         share(cost.blurred_text_runs, kThemeBudgetBlurredTextRuns) + share(cost.pictures, kThemeBudgetPictures) +
         share(cost.picture_pixels, kThemeBudgetPicturePixels);
}

std::optional<std::string_view> theme_css_budget_breach(const std::vector<ThemeCssRule>& rules,
                                                        const ThemePictureSizes& pictures) {
  for (const ThemeCssRule& rule : rules) {
    if (rule.prelude.starts_with("@")) continue;
    const bool repeated_decoration = std::ranges::any_of(theme_css_split_selectors(rule.prelude), [](std::string_view raw) {
      const std::string selector = ascii_lower(text_trim_white_space(raw));
      return is_decoration(selector) && repeats(selector);
    });
    if (repeated_decoration && !keeps_to_its_slot(rule)) {
      return kThemeRepeatedDecorationReach;
    }
  }
  const ThemeSheetCost sheet = theme_css_paint_cost(rules, pictures);
  for (const ThemePaintCost& cost : {sheet.light, sheet.dark}) {
    if (cost.blurred_shadows > kThemeBudgetBlurredShadows) return kThemeTooManyBlurredShadows;
    if (cost.wide_blur_px > kThemeBudgetWideBlurPx) return kThemeTooMuchWideBlur;
    if (cost.gradients > kThemeBudgetGradients) return kThemeTooManyGradients;
    if (cost.decorations > kThemeBudgetDecorations) return kThemeTooManyDecorations;
    if (cost.large_repeated_decorations > kThemeBudgetLargeRepeatedDecorations) return kThemeTooManyLargeDecorations;
    if (cost.blurred_text_runs > kThemeBudgetBlurredTextRuns) return kThemeTooMuchBlurredText;
    if (cost.pictures > kThemeBudgetPictures) return kThemeTooManyPictures;
    if (cost.picture_pixels > kThemeBudgetPicturePixels) return kThemeTooManyPicturePixels;
  }
  for (const ThemePaintCost& cost : {sheet.light, sheet.dark}) {
    if (theme_paint_shares(cost) > kThemeBudgetShares) return kThemeTooMuchPaintAtOnce;
  }
  return std::nullopt;
}

}  // namespace quillory
