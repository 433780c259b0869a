/*
 * Splits text into chunks with a line-by-line state machine. feed normalises newlines and gathers
 * whole lines, take_line decides whether a line joins the current group or ends it, and close
 * hands the finished group to the sink. State lives on between pieces, so finish must come last to
 * flush the open line and group. notepad_split adds hashes and times afterwards, once the chunk
 * count is known.
 */
#include "core/import/notepad.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/import/chunk_text.h"
#include "core/text/newlines.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// The code point at `at` and where the next one starts; U+FFFD for a bad byte.
struct Next {
  UChar32 cp;
  std::size_t end;
};
Next next_at(std::string_view s, std::size_t at) {
  // ICU takes signed 32-bit offsets. `at` must lie inside the text, because U8_NEXT reads a byte
  // before it checks the length.
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
  return {c < 0 ? 0xFFFD : c, static_cast<std::size_t>(i)};
}

bool is_blank(std::string_view line) { return text_trim_white_space(line).empty(); }

bool is_rule(std::string_view line) {
  const std::string_view t = text_trim_white_space(line);
  if (t.size() < 2) return false;
  return t.find_first_not_of('-') == std::string_view::npos || t.find_first_not_of('=') == std::string_view::npos;
}

}  // namespace

bool notepad_is_list_item(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const Next n = next_at(line, at);
    if (!u_isUWhiteSpace(n.cp)) break;
    at = n.end;
  }
  if (at >= line.size()) return false;
  std::size_t marker_end = 0;
  const Next first = next_at(line, at);
  if (first.cp == '-' || first.cp == '*' || first.cp == 0x2022) {
    marker_end = first.end;
  } else if (first.cp == '[') {
    // The length check covers both indexed reads, of the box and the closing bracket.
    if (line.size() < at + 3 || line[at + 2] != ']') return false;
    const char box = line[at + 1];
    if (box != ' ' && box != 'x' && box != 'X') return false;
    marker_end = at + 3;
  } else if (u_charType(first.cp) == U_DECIMAL_DIGIT_NUMBER) {
    std::size_t p = at;
    while (p < line.size()) {
      const Next d = next_at(line, p);
      if (u_charType(d.cp) != U_DECIMAL_DIGIT_NUMBER) break;
      p = d.end;
    }
    if (p >= line.size() || (line[p] != '.' && line[p] != ')')) return false;
    marker_end = p + 1;
  } else {
    return false;
  }
  // Rejects "1.a" and a lone "-", which have no white space after the marker.
  return marker_end < line.size() && u_isUWhiteSpace(next_at(line, marker_end).cp);
}

NotepadSplitter::NotepadSplitter(ChunkSink sink) : sink_(std::move(sink)) {}

void NotepadSplitter::feed(std::string_view text) {
  if (text.empty()) return;
  // A CR that ended the last piece already stood for a line end; an LF right
  // after it belongs to it.
  if (after_cr_ && text.front() == '\n') text.remove_prefix(1);
  if (text.empty()) {
    // The piece was only the LF of a split CR LF; a further LF is a new line end.
    after_cr_ = false;
    return;
  }
  // Read from the raw piece, since normalising removes the CR.
  after_cr_ = text.back() == '\r';
  const std::string normalized = text_normalize_newlines(text);
  std::string_view rest = normalized;
  for (;;) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      // A character cut between pieces is whole again here before its line is examined.
      line_ += rest;
      return;
    }
    if (line_.empty()) {
      take_line(rest.substr(0, nl));
    } else {
      line_ += rest.substr(0, nl);
      take_line(line_);
      // Cleared only after take_line, which reads a view of this buffer.
      line_.clear();
    }
    rest.remove_prefix(nl + 1);
  }
}

void NotepadSplitter::finish() {
  take_line(line_);
  line_.clear();
  after_cr_ = false;
  close();
}

void NotepadSplitter::join(std::string_view line) {
  if (!group_empty_) group_ += '\n';
  group_ += line;
  group_empty_ = false;
}

void NotepadSplitter::close() {
  if (!group_empty_) {
    std::string normal = chunk_normal_form(group_);
    // Counts characters after trimming, not bytes.
    if (text_scalar_count(normal) > 2) sink_(std::move(normal));
  }
  group_.clear();
  group_empty_ = true;
}

void NotepadSplitter::take_line(std::string_view line) {
  if (is_rule(line)) {
    close();
    blanks_ = 0;
    previous_is_item_.reset();
  } else if (is_blank(line)) {
    // Blank lines are only counted; what they mean depends on the next non-blank line.
    ++blanks_;
  } else {
    const bool item = notepad_is_list_item(line);
    if (blanks_ >= 2) {
      // Between two list items the blanks vanish: "- one", two blanks, "- two" become adjacent
      // lines.
      if (!(previous_is_item_ && *previous_is_item_ && item)) close();
    } else if (blanks_ == 1 && previous_is_item_ && !*previous_is_item_ && !item) {
      // Keeps a paragraph break, but only between two lines that are not list items.
      join("");
    }
    join(line);
    blanks_ = 0;
    previous_is_item_ = item;
  }
}

std::vector<SplitChunk> notepad_split(std::string_view text, Timestamp base, bool newest_at_top) {
  std::vector<std::string> kept;
  NotepadSplitter splitter([&](std::string&& chunk) { kept.push_back(std::move(chunk)); });
  splitter.feed(text);
  splitter.finish();

  const std::vector<Timestamp> times = import_chunk_times(base, kept.size(), newest_at_top);
  std::vector<SplitChunk> out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Hashed before the text is moved out below.
    std::string hash = import_plain_chunk_hash(kept[i]);
    out.push_back(SplitChunk{std::move(kept[i]), std::move(hash), times[i], static_cast<std::uint32_t>(i)});
  }
  return out;
}

}  // namespace quillory
