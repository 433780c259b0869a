// The contrast pairs of both modes.
#include "core/themes/contrast/theme_contrast.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/themes/css/theme_css_rules.h"

namespace quillory {
namespace {

// The rules of the page's shared base sheet that the check reads: the page
// sets these grounds and inks where a theme leaves them alone.
constexpr std::string_view kBaseSheet =
    ".notice{background:var(--paper);color:var(--ink)}\n"
    ".btn{background:var(--surface);color:var(--ink)}\n"
    ".capture-inner{background:var(--paper)}\n"
    ".capture-field{color:var(--ink)}\n";

constexpr std::array<std::string_view, 6> kTagColors = {"red", "orange", "green", "teal", "blue", "purple"};
constexpr std::array<std::string_view, 6> kHighlights = {"yellow", "green", "blue", "pink", "orange", "purple"};
// The empty entry is the card without a colour; cards() turns it into "none" for the label and the
// class name.
constexpr std::array<std::string_view, 9> kCardVariants = {"",       "yellow", "pink", "blue", "green",
                                                           "orange", "purple", "teal", "gray"};

// Joins the pieces into one text.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Entries of the second map win, so the order of the overlay calls in this file decides which rule
// takes precedence.
void overlay(ThemeTokenMap& under, const ThemeTokenMap& over) {
  for (const auto& [k, v] : over) under.insert_or_assign(k, v);
}

// Returns a copy, which lets callers pass a temporary map and keep the result.
std::string get_or(const ThemeTokenMap& map, const std::string& key, std::string_view fallback) {
  const auto it = map.find(key);
  return it == map.end() ? std::string(fallback) : it->second;
}

// Holds the prepared rules of one theme and of the base sheet and walks the colour pairs once per
// mode. run sets the mode fields first; the const methods below read them to decide whether dark
// rules are laid on top.
class Check {
 public:
  Check(std::string_view id, std::vector<CssSelectorRule> theme, std::vector<CssSelectorRule> base)
      : theme_(std::move(theme)), base_(std::move(base)) {
    // rule_declarations_collect compares selectors as whole strings, so these must match the
    // prepared selectors character for character, including the double quotes and the mode
    // directly after the theme.
    root_ = "[data-theme=\"" + std::string(id) + "\"]";
    dark_ = root_ + "[data-mode=\"dark\"]";
  }

  void run(std::vector<ContrastFailure>& failures) {
    // Light comes first, and contrast_failure_message spells out only the first failure, so a
    // light failure is reported ahead of any dark one.
    for (const bool dark : {false, true}) {
      dark_mode_ = dark;
      mode_ = dark ? "dark" : "light";
      run_mode(failures);
    }
  }

 private:
  std::string descendant(std::string_view element) const { return root_ + " " + std::string(element); }
  std::string dark_descendant(std::string_view element) const { return dark_ + " " + std::string(element); }

  // Layers the base sheet, the theme's rules and, in dark mode, its dark rules, each overriding
  // the one before. Base selectors are bare, such as ".btn", while theme selectors carry the
  // scope.
  ThemeTokenMap element_declarations(std::string_view element) const {
    ThemeTokenMap map = rule_declarations_collect(base_, {std::string(element)}, false);
    overlay(map, rule_declarations_collect(theme_, {descendant(element)}, false));
    if (dark_mode_) overlay(map, rule_declarations_collect(theme_, {dark_descendant(element)}, false));
    return map;
  }

  // The elements of one call are collected together, so between them the later rule in the sheet
  // wins. Dark rules go on top whatever their place in the sheet.
  ThemeTokenMap local_token_overrides(std::initializer_list<std::string_view> elements) const {
    std::vector<std::string> light;
    std::vector<std::string> dark;
    for (const std::string_view e : elements) {
      light.push_back(descendant(e));
      dark.push_back(dark_descendant(e));
    }
    ThemeTokenMap map = rule_declarations_collect(theme_, light, true);
    if (dark_mode_) overlay(map, rule_declarations_collect(theme_, dark, true));
    return map;
  }

  // Adds at most one failure: either a reason, when a colour cannot be evaluated, or a ratio below
  // the threshold. The text is evaluated first, so its error hides one in the ground. A ratio
  // exactly at the threshold passes.
  void pair(std::vector<ContrastFailure>& failures, std::string label, std::string_view text, std::string_view ground,
            double threshold, const ThemeTokenMap& tokens) const {
    const ThemeColorResult t = theme_color_eval(text, tokens, 0);
    if (!t) {
      failures.push_back({mode_, std::move(label), std::nullopt, std::string(t.error()), threshold});
      return;
    }
    const ThemeColorResult g = theme_color_eval(ground, tokens, 0);
    if (!g) {
      failures.push_back({mode_, std::move(label), std::nullopt, std::string(g.error()), threshold});
      return;
    }
    const double ratio = contrast_ratio(*t, *g);
    if (ratio < threshold) failures.push_back({mode_, std::move(label), ratio, std::nullopt, threshold});
  }

  // Adds twelve checks for one ground: six tag colours as text on it, and its ink as text on six
  // highlight colours. The tokens passed in decide the colours, so local overrides of a card or
  // the capture box count.
  void surface(std::vector<ContrastFailure>& failures, std::string_view name, std::string_view ground,
               std::string_view ink, const ThemeTokenMap& tokens) const {
    for (const std::string_view c : kTagColors) {
      pair(failures, cat(name, ": --tc-", c, " on its ground"), cat("var(--tc-", c, ")"), ground, 4.5,
           tokens);
    }
    for (const std::string_view c : kHighlights) {
      pair(failures, cat(name, ": ink on --hl-", c), ink, cat("var(--hl-", c, ")"), 4.5, tokens);
    }
  }

  void run_mode(std::vector<ContrastFailure>& failures) const {
    // Dark mode starts from the light tokens, so a token the dark rule does not mention keeps its
    // light value.
    ThemeTokenMap root = rule_declarations_collect(theme_, {root_}, true);
    if (dark_mode_) overlay(root, rule_declarations_collect(theme_, {dark_}, true));

    for (const std::string_view ink : {"--ink", "--ink-2", "--ink-3"}) {
      for (const std::string_view ground : {"--ground", "--surface", "--paper"}) {
        pair(failures, cat(ink, " on ", ground), cat("var(", ink, ")"),
             cat("var(", ground, ")"), 4.5, root);
      }
    }
    pair(failures, "--accent-ink on --accent", "var(--accent-ink)", "var(--accent)", 4.5, root);
    for (const std::string_view token : {"--danger", "--ok", "--warn"}) {
      pair(failures, cat(token, " on --paper"), cat("var(", token, ")"), "var(--paper)", 4.5, root);
    }
    pair(failures, "--ground on --ink (chip.is-on)", "var(--ground)", "var(--ink)", 4.5, root);
    // The one pair held to 3:1, the WCAG minimum for non-text indicators; the other pairs need
    // 4.5:1.
    pair(failures, "--focus on --ground", "var(--focus)", "var(--ground)", 3, root);

    // The colours may come from the element's own rules, but their variables are resolved with the
    // root tokens alone. This fits the contract check, which refuses local token overrides on
    // .btn.
    const ThemeTokenMap notice = element_declarations(".notice");
    pair(failures, "notice: text on its background", get_or(notice, "color", "var(--ink)"),
         get_or(notice, "background-color", "var(--paper)"), 4.5, root);
    const ThemeTokenMap button = element_declarations(".btn");
    pair(failures, "notice: Undo and Dismiss labels on their buttons", get_or(button, "color", "var(--ink)"),
         get_or(button, "background-color", "var(--paper)"), 4.5, root);

    surface(failures, "paper", "var(--paper)", "var(--ink)", root);

    // Overrides on the inner box and on the field go into one map, which then serves both the
    // ground and the ink.
    ThemeTokenMap capture_tokens = root;
    overlay(capture_tokens, local_token_overrides({".capture-inner", ".capture-field"}));
    // In CSS only the last background layer can hold a colour, so "url(images/a.png), #fff" yields
    // #fff.
    const std::vector<std::string> layers =
        css_split_top_level(get_or(element_declarations(".capture-inner"), "background-color", "var(--paper)"), ',');
    std::string capture_ground = layers.back();
    // A last layer that is an image or none has no colour to measure, so the paper colour is taken
    // as the ground.
    if (capture_ground.find("gradient(") != std::string::npos || capture_ground.starts_with("url(") ||
        capture_ground == "none") {
      capture_ground = "var(--paper)";
    }
    const std::string capture_ink = get_or(element_declarations(".capture-field"), "color", "var(--ink)");
    surface(failures, "capture box", capture_ground, capture_ink, capture_tokens);

    for (const std::string_view variant : kCardVariants) cards(failures, variant, root);
  }

  // Checks one card variant: its ink, up to two further text colours, and the twelve pairs of
  // surface. Overrides are kept apart in local because later choices depend on whether the card
  // itself sets a token, which the merged map could not tell.
  void cards(std::vector<ContrastFailure>& failures, std::string_view variant, const ThemeTokenMap& root) const {
    const std::string v(variant.empty() ? "none" : variant);
    const std::string colored = ".card.color-" + v;
    ThemeTokenMap local = local_token_overrides({".card"});
    overlay(local, local_token_overrides({colored}));
    // Laid on again so that a dark rule for .card beats a light rule for the coloured card. If
    // light .card.color-teal and dark .card both set --card-bg, the dark value stands, unless the
    // dark coloured card sets it too.
    if (dark_mode_) {
      overlay(local, rule_declarations_collect(theme_, {dark_descendant(".card")}, true));
      overlay(local, rule_declarations_collect(theme_, {dark_descendant(colored)}, true));
    }
    ThemeTokenMap tokens = root;
    overlay(tokens, local);
    std::string ground;
    if (local.contains("--card-bg")) {
      ground = local.at("--card-bg");
    } else if (variant.empty()) {
      ground = "var(--paper)";
    } else {
      // The tint is the weight of the card colour and paper takes the rest: with --tint at 12%,
      // paper counts for 88%. A missing --tint makes the pair fail with a reason instead of a
      // ratio.
      ground = cat("color-mix(in srgb, var(--c-", v, ") var(--tint), var(--paper))");
    }
    const bool card_ink = local.contains("--card-ink");
    const std::string text = card_ink ? "var(--card-ink)" : "var(--ink)";
    pair(failures, cat("card ", v, ": ink on bg"), text, ground, 4.5, tokens);
    struct Extra {
      std::string_view card_token;
      std::string_view base_token;
      std::string_view name;
    };
    for (const Extra e : {Extra{"--card-ink-3", "--ink-3", "faint ink (kind, time)"}, Extra{"--card-accent", "--accent", "link"}}) {
      std::string extra_text;
      // The card's own token is used if set. Otherwise the root token stands in, except on a card
      // that sets its own --card-ink, where this pair is skipped.
      if (local.contains(std::string(e.card_token))) {
        extra_text = cat("var(", e.card_token, ")");
      } else if (card_ink) {
        continue;
      } else {
        extra_text = cat("var(", e.base_token, ")");
      }
      pair(failures, cat("card ", v, ": ", e.name, " on bg"), extra_text, ground, 4.5, tokens);
    }
    surface(failures, cat("card ", v), ground, text, tokens);
  }

  std::vector<CssSelectorRule> theme_;
  std::vector<CssSelectorRule> base_;
  std::string root_;
  std::string dark_;
  std::string mode_;
  bool dark_mode_ = false;
};

}  // namespace

// Merges the declarations of the rules that have at least one wanted selector. Rules are taken in
// sheet order and the last value wins; specificity plays no part, so callers that need precedence
// collect separately and overlay.
ThemeTokenMap rule_declarations_collect(const std::vector<CssSelectorRule>& rules, const std::vector<std::string>& wanted,
                                        bool custom_only) {
  ThemeTokenMap map;
  for (const CssSelectorRule& rule : rules) {
    const bool matches = std::ranges::any_of(rule.selectors, [&](const std::string& s) {
      return std::ranges::find(wanted, s) != wanted.end();
    });
    if (!matches) continue;
    for (const ThemeCssDeclaration& d : rule.declarations) {
      if (custom_only && !(d.name.size() >= 2 && d.name.starts_with("--"))) continue;
      // Both spellings share one key, so after "background:#fff;background-color:#000" the value
      // is #000, and callers look up background-color alone.
      map.insert_or_assign(d.name == "background" ? std::string("background-color") : d.name, d.value);
    }
  }
  return map;
}

std::vector<ContrastFailure> theme_contrast_check(std::string_view theme_id, std::string_view sheet) {
  auto theme = theme_css_parse_rules_lenient(sheet);
  auto base = theme_css_parse_rules_lenient(kBaseSheet);
  // Without rules there are no colours to compare, so a syntax error is returned as a single
  // failure for both modes.
  if (!theme || !base) {
    return {ContrastFailure{"both", "CSS syntax", std::nullopt, std::string(kThemeCssLenientError), 4.5}};
  }
  std::vector<ContrastFailure> failures;
  Check(theme_id, theme_rules_prepare_selectors(std::move(*theme)), theme_rules_prepare_selectors(std::move(*base)))
      .run(failures);
  return failures;
}

// Spells out the first failure and only counts the rest. Three failures led by a ratio of 3.2 give
// "3.20:1; needs 4.5:1" and then "Plus 2 more contrast checks."
std::string contrast_failure_message(const std::vector<ContrastFailure>& failures) {
  if (failures.empty()) return "The theme fails contrast.";
  const ContrastFailure& f = failures.front();
  std::string detail = f.reason.value_or("");
  // A measured ratio replaces the reason text. Ratios do not exceed 21, so the formatted text fits
  // the buffer easily.
  if (f.ratio) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f:1; needs %.1f:1", *f.ratio, f.threshold);
    detail = buffer;
  }
  const std::string tail =
      failures.size() == 1 ? std::string() : cat(" Plus ", std::to_string(failures.size() - 1), " more contrast checks.");
  return cat(f.mode, " mode: ", f.label, " \u2014 ", detail, ".", tail);
}

}  // namespace quillory
