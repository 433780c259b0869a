// HTML fragment parsing into the mutable tree.
//
// Text is parsed by the HTML standard's fragment parsing algorithm in the
// context of an HTML `div` (gumbo does the parsing) and copied into a Document
// whose root is the fragment's root element: the root's children are the
// fragment's top-level nodes. Invalid UTF-8 becomes U+FFFD. Markup nested
// deeper than kHtmlNestingCap loses its deepest tags first (see
// nesting_guard.h). Parsing never fails and never recurses; safe from any
// thread.
#pragma once

#include <memory>
#include <string_view>

#include "core/body/node.h"

namespace quillory {

// With `secret`, every buffer the parse used is zeroed before it is freed and
// the document wipes its nodes when dropped.
[[nodiscard]] std::unique_ptr<Document> html_parse_fragment(std::string_view html,
                                                            bool secret = false);

}  // namespace quillory
