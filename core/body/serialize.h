// HTML fragment serialisation of the mutable tree.
//
// Follows the HTML standard's algorithm for serialising a node's children
// (scripting flag on): "&", U+00A0, "<" and ">" escaped in text, "&", U+00A0
// and '"' in attribute values, void elements without end tags, children of
// raw-text elements copied as they are, comments kept. One addition keeps a
// parse and a serialisation from ever changing a body: a `pre`, `textarea` or
// `listing` whose text starts with a line feed gets one more, because the
// parser drops the first. Iterative, so depth does not matter. Safe from any
// thread.
#pragma once

#include <string>

#include "core/body/node.h"

namespace quillory {

// The children of `root` (not the root itself) as HTML text. With `exact`
// (secret bodies), the text is measured first and written into a buffer of
// exactly its size. With `attribute_angles`, "<" and ">" in attribute values
// are escaped too (exported documents; stored bodies keep the standard form).
[[nodiscard]] std::string body_serialize_html(const Node& root, bool exact = false,
                                              bool attribute_angles = false);

}  // namespace quillory
