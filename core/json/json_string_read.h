// One JSON string literal read straight from the text, by the rules of the
// general lexer: the escapes of RFC 8259 (a \u high surrogate only with its
// low one after it), well-formed UTF-8, no raw control characters.
//
// The document reader takes string values from here rather than from the
// general lexer, whose buffers are freed without being wiped: a string may be
// a passphrase or a token, and its characters then stay in the text, which
// the caller owns and wipes, or in the document's own storage, which the
// document wipes. Pure function; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory {

struct JsonStringRead {
  // Well formed: the closing quote. Otherwise the first byte of the first
  // character or escape that breaks the rules (the text's size when the text
  // ends inside the string); all before it is well formed.
  std::size_t end = 0;
  bool closed = false;
  bool escaped = false;  // whether an escape comes before `end`
};

// Reads the literal whose opening quote is text[open]. With `out`, appends the
// value of what is well formed to it; it never holds more bytes than the
// literal's text, so a reserve of that size keeps it from being reallocated.
[[nodiscard]] JsonStringRead json_string_read(std::string_view text, std::size_t open, std::string* out);

}  // namespace quillory
