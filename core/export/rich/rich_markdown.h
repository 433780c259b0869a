// Note bodies as text for the outside world: Markdown (punctuation Markdown
// would misread is escaped) or AI text (the same structure, nothing escaped,
// pictures as "[picture]", bullets as "*").
//
// The Markdown reads back in a CommonMark + GFM reader as the note says:
// emphasis takes the marks that reader accepts where it stands (white space
// outside the marks, "*" inside words, a letter beside a mark written as a
// numeric reference where nothing else holds), a list right after another
// takes the other marker, and "~" where it could strike or fence, "!" before
// a link, "|" in a table cell and references in addresses are escaped. Text
// that a GFM reader would turn into a link ("www.", "scheme://", an e-mail
// address) is broken with an escape, unless it is a plain address between
// white space, which a reader may link without changing anything else; "<"
// is escaped like "*". A heading is one line, its breaks written as spaces;
// breaks at a paragraph's end are dropped. Underline, sub- and superscript and lists in
// table cells are flattened on purpose, code blocks in cells become inline
// code, and code in a cell that no code span can carry alike to every
// reader (a "|" escaped by a backslash of its own) becomes text.
//
// The renderer walks a parsed body (core/body's tree). With `spans`, coloured
// text and highlights stay as inline HTML `span` elements styled from the
// twelve class colours the caller passes (missing entries use the defaults).
// Pure; any thread.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/body/node.h"

namespace quillory {

// The twelve colour classes, in palette order.
inline constexpr std::array<std::string_view, 12> kRichColourClasses = {
    "tc-red",    "tc-orange", "tc-green", "tc-teal",   "tc-blue",   "tc-purple",
    "hl-yellow", "hl-green",  "hl-blue",  "hl-pink",   "hl-orange", "hl-purple"};

struct RichRenderOptions {
  bool spans = false;
  bool ai = false;
  std::span<const std::string> class_colours;  // may be shorter than twelve
};

// One node and its descendants.
[[nodiscard]] std::string rich_export_render_markdown(const Node& node, const RichRenderOptions& options);

// Every text at or below the node, in document order, unescaped.
[[nodiscard]] std::string rich_export_display(const Node& node);

// Appends the text with "&", "<", ">" and '"' escaped, as it may stand in an
// attribute value or between tags.
void rich_export_escape_attribute(std::string_view text, std::string& out);

// The text without the white space a reader drops at a block's edges
// (spaces, tabs, line ends, form feeds). A no-break space is text to it and
// stays.
[[nodiscard]] std::string_view rich_export_trim(std::string_view text);

// The HTML parsed as a fragment, its root rendered with no class colours,
// trimmed (rich_export_trim).
[[nodiscard]] std::string rich_export_body(std::string_view html, bool spans, bool ai);

}  // namespace quillory
