// The snippets of search hits, as HTML the page inserts as is: the note's
// text escaped, with only <mark> and </mark> as markup.
//
// FTS5 marks matched terms with two markers made fresh for each query (a
// private-use character and a new ULID), which no note text holds and which
// escaping leaves alone; they become <mark> and </mark> after escaping, so a
// note's own "<" or "&" can never turn into markup. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// "&", "<", ">", the quotation mark and the apostrophe as entities.
[[nodiscard]] std::string search_html_escape(std::string_view text);

// The snippet escaped, every open marker then "<mark>" and every close marker
// then "</mark>".
[[nodiscard]] std::string search_highlight(std::string_view snippet, std::string_view open_marker,
                                           std::string_view close_marker);

// The first 12 words of a plain text, escaped, cut right after the twelfth
// with "…" when a thirteenth follows; marks nothing.
[[nodiscard]] std::string search_plain_snippet(std::string_view plain_text);

}  // namespace quillory
