// Selector rules of the theme contract.
#include "core/themes/contract/theme_contract_selectors.h"

#include <algorithm>

#include "core/text/unicode.h"
#include "core/themes/contract/theme_contract_sets.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_text.h"

namespace quillory {
namespace {

using namespace theme_contract;

// Checks one selector against the contract and returns the first breach as a sentence.
// theme_contract_selector_breach applies the size caps and the scope test, strips the scope and
// its qualifiers, and looks up each class name in the fixed sets. It then consumes what is left
// piece by piece with structural_token, so text that no rule recognises fails. The order matters:
// the later steps count on a selector that is short, scoped and starts its structural part with
// white space.
bool class_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

template <std::size_t N>
bool in_set(const std::array<std::string_view, N>& set, std::string_view s) {
  return std::ranges::find(set, s) != set.end();
}

// The length of the structural token at the start of `rest`, or 0.
std::size_t structural_token(std::string_view rest) {
  // Reads the first character unchecked, so rest must not be empty; the caller's loop sees to
  // that.
  if (rest[0] == '>') return 1;
  // Only the run at the front: trimming the whole rest here made a long
  // selector cost the square of its length.
  if (const std::size_t white = text_white_space_prefix(rest); white != 0) return white;
  if (rest[0] == '.') {
    std::size_t n = 1;
    while (n < rest.size() && class_char(rest[n])) ++n;
    // A lone dot has no name behind it and counts as no token.
    return n > 1 ? n : 0;
  }
  for (const std::string_view pseudo : {"::before", "::after"}) {
    if (rest.starts_with(pseudo)) return pseudo.size();
  }
  // Whole tokens only: ":focus" must not take the start of ":focus-visible".
  auto whole = [&](std::string_view word) {
    return rest.starts_with(word) && (rest.size() == word.size() || !class_char(rest[word.size()]));
  };
  for (const std::string_view pseudo : kPseudoClasses) {
    if (whole(pseudo)) return pseudo.size();
  }
  for (const std::string_view attr : {"aria-pressed", "data-parity"}) {
    for (const std::string_view value : {"true", "even"}) {
      for (const char quote : {'"', '\''}) {
        // Spells out each accepted attribute test in full, such as [aria-pressed="true"], in both
        // quote styles. Spaces inside the brackets or other operators do not match.
        std::string test = "[";
        test += attr;
        test += '=';
        test += quote;
        test += value;
        test += quote;
        test += ']';
        if (rest.starts_with(test)) return test.size();
      }
    }
  }
  for (const std::string_view element : kElements) {
    // The whole-word test keeps the element "i" from matching the start of "img" and leaving "mg"
    // behind.
    if (whole(element)) return element.size();
  }
  return 0;
}

// The compound selectors of a selector: the runs between its combinators
// (white space and ">").
std::size_t compound_count(std::string_view selector) {
  std::size_t count = 0;
  bool in_compound = false;
  for (const char c : selector) {
    const bool combinator = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '>';
    // Counts only the step from a combinator into other text, so a run such as " > " separates
    // once: ".card > .btn .dot" gives 3.
    if (!combinator && !in_compound) ++count;
    in_compound = !combinator;
  }
  return count;
}

}  // namespace

std::optional<std::string_view> theme_contract_selector_breach(std::string_view raw, std::string_view theme_id) {
  const std::string_view selector = text_trim_white_space(raw);
  // The size caps come first, so that no other rule walks an oversized selector.
  if (selector.size() > kMaxSelectorBytes) return "A theme selector may be at most 256 characters long.";
  if (compound_count(selector) > kMaxSelectorCompounds) {
    return "A theme selector may chain at most 8 compound selectors.";
  }
  // Refusing these characters anywhere rules out ids, the universal selector, sibling combinators,
  // comments and escapes, so the scans below can compare plain text.
  const bool forbidden_char = selector.find_first_of("#*+/\\|~") != std::string_view::npos;
  const bool forbidden_pseudo = selector.find(":has") != std::string_view::npos ||
                                selector.find(":is") != std::string_view::npos ||
                                selector.find(":where") != std::string_view::npos ||
                                selector.find(":not") != std::string_view::npos;
  if (!theme_selector_is_scoped(selector, theme_id) || forbidden_char || forbidden_pseudo) {
    return "Every selector must stay inside the theme's fixed structural slots.";
  }
  std::string_view rest = selector.substr(selector.find(']') + 1);
  // One pass in table order removes the qualifiers, so a mode must come before a view. Written the
  // other way round, the mode is left over and fails the white space test below.
  for (const std::string_view q : kQualifiers) {
    if (rest.starts_with(q)) rest.remove_prefix(q.size());
  }
  // Must precede the next test, since an empty remainder has no leading white space and would get
  // the wrong sentence.
  if (text_trim_white_space(rest).empty()) return "Root tokens belong in theme.json, not theme.css.";
  if (!text_starts_with_white_space(rest)) return "Theme scope must be an ancestor of a structural slot.";
  bool any_class = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '.') continue;
    std::size_t j = i + 1;
    while (j < rest.size() && class_char(rest[j])) ++j;
    // A dot without a name is left for structural_token, which refuses it.
    if (j == i + 1) continue;
    const std::string_view name = rest.substr(i + 1, j - i - 1);
    if (!in_set(kSlots, name) && !in_set(kStateClasses, name)) return "A selector names a class outside the theme contract.";
    any_class = true;
    // Moves to the last character of the name, so the loop's increment lands just behind it.
    i = j - 1;
  }
  if (!any_class) return "A selector must name a structural slot.";
  while (!rest.empty()) {
    const std::size_t n = structural_token(rest);
    // Zero must end the loop here: removing nothing would repeat the same step forever.
    if (n == 0) return "Unsupported structural selector.";
    rest.remove_prefix(n);
  }
  return std::nullopt;
}

}  // namespace quillory
