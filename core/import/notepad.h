// The ordinary splitting of a text into import chunks, one future note each:
// two or more blank lines, or a rule line of dashes or equals signs ("---",
// "=="), end a chunk; one blank line stays inside a chunk as a paragraph
// break; blank lines between list items never split a list. Chunks are kept
// in their normal form (chunk_normal_form.h), and a chunk of two characters or fewer
// is dropped. Import splits files with it, quick capture pasted text.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

// The same splitting for text that comes in pieces: each chunk goes to the
// sink, in normal form, as soon as the text after it shows that it ended, so
// only the chunk being gathered and an unfinished line are held. Cut
// anywhere (inside a character, a line or a CR LF pair), the pieces give the
// chunks notepad_split gives for their concatenation. Times need the number
// of chunks, so they are the caller's (import_chunk_time).
class NotepadSplitter {
 public:
  using ChunkSink = std::function<void(std::string&& text)>;
  explicit NotepadSplitter(ChunkSink sink);

  void feed(std::string_view text);
  void finish();

 private:
  void take_line(std::string_view line);
  void join(std::string_view line);
  void close();

  ChunkSink sink_;
  std::string line_;  // the unfinished last line, newlines normalised
  bool after_cr_ = false;
  std::string group_;  // lines joined with LF, as they stand
  bool group_empty_ = true;
  std::size_t blanks_ = 0;
  std::optional<bool> previous_is_item_;  // none: no previous non-blank line
};

// Whether a line starts like a list item: optional white space, then "-",
// "*", "•", digits with "." or ")", or a check box "[ ]", "[x]", "[X]", and
// then one white-space character.
[[nodiscard]] bool notepad_is_list_item(std::string_view line);

}  // namespace quillory
