// The ordinary splitting of a text into import chunks, one future note each:
// two or more blank lines, or a rule line of dashes or equals signs ("---",
// "=="), end a chunk; one blank line stays inside a chunk as a paragraph
// break; blank lines between list items never split a list. Chunks are kept
// in their normal form (chunk_text.h), and a chunk of two characters or fewer
// is dropped. Import splits files with it, quick capture pasted text.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/time.h"

namespace quillory {

struct SplitChunk {
  std::string text;  // normal form
  std::string hash;  // import_plain_chunk_hash of text
  Timestamp created_at{};
  std::uint32_t ordinal = 0;  // among the kept chunks
};

// Newlines are normalised first (newlines.h). `base` is the time of the
// newest chunk (import_chunk_times).
[[nodiscard]] std::vector<SplitChunk> notepad_split(std::string_view text, Timestamp base, bool newest_at_top);

// Whether a line starts like a list item: optional white space, then "-",
// "*", "•", digits with "." or ")", or a check box "[ ]", "[x]", "[X]", and
// then one white-space character.
[[nodiscard]] bool notepad_is_list_item(std::string_view line);

}  // namespace quillory
