// A bound on how deep HTML may nest before it reaches the HTML5 parser.
//
// The parser checks element scopes and its list of formatting elements by
// walking its stack of open elements, so input nested tens of thousands deep
// costs it time that grows with the square of the depth (minutes for 100,000
// nested lists). This module reads the markup ahead of the parser with a light
// tokenizer, follows the parser's stack closely enough (implied end tags, list
// items, table cells, paragraphs, formatting elements it reopens), and removes
// start tags, with their end tags, that would open an element deeper than the
// cap. Text is never removed outside the removed tags, so only markup that
// nests beyond the cap loses structure. Pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// Deeper than anything the editor writes by a wide margin.
inline constexpr std::size_t kHtmlNestingCap = 256;

// Attributes a start tag keeps before only the names a body can use are kept.
inline constexpr std::size_t kHtmlAttributeCap = 64;

// The markup with over-deep tags removed (and tags with more attributes than
// the cap written again without the extra ones), or none when nothing had to go.
[[nodiscard]] std::optional<std::string> html_cap_nesting(std::string_view html,
                                                          std::size_t cap = kHtmlNestingCap);

}  // namespace quillory
