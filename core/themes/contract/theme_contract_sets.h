// The contract's fixed name sets: structural slots, state classes, property
// sets. Constant data.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quillory::theme_contract {

// Holds the fixed names and limits that the contract checks look up, so adding an entry widens
// what a package may do. The selector check reads the slots, state classes, qualifiers,
// pseudo-classes, elements and size caps, while the rule check reads the property, token and card
// color sets. Lookups compare exact text, including case. Each array states its length: a larger
// list fails to compile, and a shorter one is filled up with empty names, so change the two
// together.
inline constexpr std::array<std::string_view, 97> kSlots = {
    "window", "titlebar", "brand", "logo-mark", "wordmark", "tabs", "tab", "tab-swatch", "tab-count", "tab-close",
    "tab-add", "titletools", "ibtn", "winctl", "toolbar", "tgroup", "tbtn", "tselect", "tfield", "tstatus", "capture",
    "capture-inner", "capture-field", "kindbadge", "colordots", "dot", "suggest", "btn", "btn-primary", "capture-hint",
    "filters", "chip", "segmented", "bulkbar", "banner", "notice", "notice-actions", "dayhead", "dayhead-label",
    "daytrail", "dayhead-count", "card", "card-pin", "card-head", "card-kind", "card-time", "card-actions",
    "card-body", "card-foot", "tag", "linkpreview", "favicon", "swatch", "todo", "due", "vault-mask", "vault-value",
    "showmore", "editbar", "statusbar", "scrim", "dialog", "field", "searchbox", "result", "rgroup", "popover",
    "check", "popwin", "pop-stack", "pop-foot", "pop-done", "snav", "spanel", "srow", "switch", "tile", "empty",
    "skel", "import-head", "import-order", "import-rail", "import-railsub", "import-counts", "import-foot",
    "chunk-outcome", "chunk-answer", "chunk-note", "chunk-full", "secret-mask", "split-bar", "split-line",
    "import-status", "import-progress", "report-lines", "import-pick", "dropzone",
};

inline constexpr std::array<std::string_view, 26> kStateClasses = {
    "is-on", "is-new", "is-idle", "is-empty", "is-vault", "is-active", "is-secret", "is-pinned", "is-target",
    "is-editing", "is-skipped", "is-selected", "is-attention", "chunk", "kind-link", "kind-long", "kind-note",
    "kind-todo", "color-yellow", "color-pink", "color-blue", "color-green", "color-orange", "color-purple",
    "color-teal", "color-gray",
};

// Allowed on controls and decorations alike. On controls, "color", "background" and
// "background-color" must also pass the paint slot check. Layout properties such as padding are
// absent and therefore refused.
inline constexpr std::array<std::string_view, 30> kStylingProperties = {
    "color", "border", "font-size", "background", "border-top", "font-style", "text-align", "box-shadow",
    "border-left", "font-family", "font-weight", "text-shadow", "caret-color", "line-height", "border-color",
    "border-width", "border-style", "border-right", "font-variant", "word-spacing", "border-radius", "border-bottom",
    "text-transform", "letter-spacing", "background-size", "background-color", "background-image",
    "background-repeat", "background-position", "text-decoration-color",
};

// Besides the 49 theme tokens.
inline constexpr std::array<std::string_view, 7> kLocalTokens = {
    "--card-bg", "--card-ink", "--card-ink-2", "--card-ink-3", "--card-warn", "--card-accent", "--tab-floor",
};

// Accepted only in rules whose selectors all end in ::before or ::after. Moving one of these to
// kStylingProperties would open it to controls.
inline constexpr std::array<std::string_view, 13> kDecorationProperties = {
    "top", "left", "right", "bottom", "inset", "width", "height", "position", "content", "opacity", "z-index",
    "transform", "pointer-events",
};

// The order is part of the rule, because the selector check strips these in a single pass: modes
// first, then views. Each is listed in both quote styles since the text is compared as written.
inline constexpr std::array<std::string_view, 6> kQualifiers = {
    "[data-mode=\"light\"]", "[data-mode=\"dark\"]", "[data-mode='light']",
    "[data-mode='dark']",    "[data-view=\"grid\"]", "[data-view='grid']",
};

// Order is free here, as the match requires a whole word: ":focus" does not take part of
// ":focus-within".
inline constexpr std::array<std::string_view, 8> kPseudoClasses = {
    ":hover", ":focus", ":focus-visible", ":focus-within", ":active", ":disabled", ":first-child", ":last-child",
};

inline constexpr std::array<std::string_view, 14> kElements = {
    "button", "h1", "h2", "i", "kbd", "mark", "a", "code", "pre", "ul", "ol", "li", "blockquote", "img",
};

// What one selector may hold. The checks and the page's selector matching
// grow with a selector's length and chain, so both are capped well above
// anything the structural slots need (the built-in themes' longest selector
// is 81 bytes with five compounds).
inline constexpr std::size_t kMaxSelectorBytes = 256;
// The leading theme scope counts as a compound too, which leaves seven for the structural part.
inline constexpr std::size_t kMaxSelectorCompounds = 8;

// These must agree with the "color-" entries in kStateClasses. A color listed only there passes
// the selector check but cannot take paint, and one listed only here is refused as an unknown
// class.
inline constexpr std::array<std::string_view, 8> kCardColors = {
    "yellow", "pink", "blue", "green", "orange", "purple", "teal", "gray",
};

}  // namespace quillory::theme_contract
