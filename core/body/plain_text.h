// The plain text of a body, and plain text turned into body HTML.
//
// body_plain_text walks a parsed body once: text as it is, a line feed after
// each block, "[x]"/"[ ]" for checkboxes, a link's URL after its text when
// the two differ, table cells separated by spaces, pictures left out; then
// Unicode white space is trimmed from both ends. It also records where the
// text of outermost `pre` blocks and of inline `code` (outside `pre`) landed.
// The HTML direction makes exactly one paragraph with "<br>" between lines.
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/body/node.h"
#include "core/text/span.h"
#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::size_t kBodyMaxBytes = 1'048'576;

struct PlainText {
  std::string text;
  std::vector<Span> pre_spans;   // byte ranges of outermost `pre` text
  std::vector<Span> code_spans;  // byte ranges of outermost inline `code` text
};

// `root` is a sanitised body's root, or that of any fragment parsed in a div.
[[nodiscard]] PlainText body_plain_text(const Node& root);
// With `secret`, the text is built in one buffer that never reallocates, so
// no partial copy of it is left behind in freed memory.
[[nodiscard]] PlainText body_plain_text(const Node& root, bool secret);

// The plain text of HTML parsed as a fragment without sanitising. Used on
// decrypted bodies, so the parse is wiped before it is freed.
[[nodiscard]] std::string fragment_plain_text(std::string_view html);

// Every distinct `href` value of every `a` element, in document order, of
// HTML parsed without sanitising (also wiped before it is freed).
[[nodiscard]] std::vector<std::string> body_link_targets(std::string_view html);

// "<p>", the lines joined by "<br>" with "&", "<" and ">" escaped, "</p>".
// Callers normalise line breaks first.
[[nodiscard]] std::string body_html_from_plain_text(std::string_view text);

// The length body_html_from_plain_text gives once line breaks are normalised
// (CR LF and a lone CR become LF, NUL goes), without building it.
[[nodiscard]] std::size_t body_html_len_from_plain_text(std::string_view text);

// Fails with body_too_large when that HTML would exceed 1,048,576 bytes.
[[nodiscard]] Status body_html_from_plain_text_fits(std::string_view text);

// CR LF and lone CR become LF and NUL characters go, then one paragraph.
[[nodiscard]] std::string paste_text_to_body_html(std::string_view text);

}  // namespace quillory
