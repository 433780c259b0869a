// Cutting a block of pasted text into note-sized pieces, by the same rules
// text import uses for a file: separator lines ("---", "===") and runs of
// blank lines end a piece, except inside a list, and each piece gets a time
// one second apart so the pieces keep their order in a stream sorted by
// creation time.
//
// Pure; any thread may call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/time/time.h"

namespace quillory {

struct TextChunk {
  std::string text;
  Timestamp at{};
};

// Piece i of n is timed `import_time` minus n-1-i seconds (the last carries
// the import time), or minus i seconds with `newest_first`.
[[nodiscard]] std::vector<TextChunk> text_chunks_split(std::string_view text, Timestamp import_time,
                                                       bool newest_first);

// Whether a line starts like a list item: "-", "*", "•", a number with "." or
// ")", or a checkbox "[ ]"/"[x]", after optional white space and before a
// white-space character.
[[nodiscard]] bool text_chunk_is_list_item(std::string_view line);

}  // namespace quillory
