// The chunking of pasted or imported text.
#include "core/capture/capture_chunks.h"

#include <chrono>

#include <unicode/uchar.h>

#include "core/detection/unicode_scan.h"

namespace quillory {

namespace {

// Both "\r\n" and a lone '\r' become one '\n', the only line end the splitter looks for. Left as
// two, "\r\n" would add a blank line after each line.
std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_blank(std::string_view line) {
  const detect::Range r = detect::trim_white_space(line);
  return r.start >= r.end;
}

// Needs at least two characters, all '-' or all '=', once trimmed. "--" separates; "-" and "-="
// are ordinary text.
bool is_separator(std::string_view line) {
  const detect::Range r = detect::trim_white_space(line);
  std::string_view t = line.substr(r.start, r.end - r.start);
  if (t.size() < 2) return false;
  return t.find_first_not_of('-') == std::string_view::npos || t.find_first_not_of('=') == std::string_view::npos;
}

}  // namespace

// The marker must be followed by white space and not end the line: "12) x" and "[x] done" are
// items, while "3.5 kg" and a bare "1." are not.
bool text_chunk_is_list_item(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const detect::Decoded d = detect::utf8_decode(line, at);
    if (!detect::is_white_space(d.cp)) break;
    at += d.len;
  }
  if (at >= line.size()) return false;
  std::size_t marker_end = at;
  const detect::Decoded first = detect::utf8_decode(line, at);
  if (first.cp == '-' || first.cp == '*' || first.cp == 0x2022) {
    marker_end = at + first.len;
  } else if (first.cp == '[') {
    if (line.size() < at + 3 || line[at + 2] != ']') return false;
    const char box = line[at + 1];
    if (box != ' ' && box != 'x' && box != 'X') return false;
    marker_end = at + 3;
  } else if (u_isdigit(static_cast<UChar32>(first.cp))) {
    std::size_t p = at;
    while (p < line.size()) {
      const detect::Decoded d = detect::utf8_decode(line, p);
      if (!u_isdigit(static_cast<UChar32>(d.cp))) break;
      p += d.len;
    }
    if (p >= line.size() || (line[p] != '.' && line[p] != ')')) return false;
    marker_end = p + 1;
  } else {
    return false;
  }
  if (marker_end >= line.size()) return false;
  return detect::is_white_space(detect::utf8_decode(line, marker_end).cp);
}

std::vector<TextChunk> text_chunks_split(std::string_view text, Timestamp import_time, bool newest_first) {
  // The pieces hold views into this string, so it must stay unchanged until they are joined below.
  const std::string normalized = normalize_line_endings(text);
  std::vector<std::vector<std::string_view>> pieces;
  std::vector<std::string_view> current;
  std::size_t blanks = 0;
  bool last_is_item = false;

  // Does nothing to the pieces when current is empty, so separators in a row or at either end add
  // no empty chunk.
  auto close = [&] {
    if (!current.empty()) pieces.push_back(std::move(current));
    current.clear();
    blanks = 0;
  };

  std::string_view rest = normalized;
  while (true) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    if (is_separator(line)) {
      close();
    } else if (is_blank(line)) {
      if (!current.empty()) ++blanks;  // blank lines at a piece's start are dropped
    } else {
      const bool item = text_chunk_is_list_item(line);
      // Two or more blank lines start a new piece, except between two list items. A single one
      // never does: it is kept between two plain lines and dropped next to an item. So "a", two
      // blanks, "b" gives two pieces, but "- a", two blanks, "- b" gives one, without the blanks.
      if (!current.empty() && blanks > 0) {
        if (blanks >= 2) {
          if (!(last_is_item && item)) close();
        } else if (!last_is_item && !item) {
          current.emplace_back();
        }
      }
      blanks = 0;
      current.push_back(line);
      last_is_item = item;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  close();

  std::vector<TextChunk> out;
  out.reserve(pieces.size());
  const std::size_t n = pieces.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::string joined;
    for (std::size_t j = 0; j < pieces[i].size(); ++j) {
      if (j > 0) joined += '\n';
      joined += pieces[i][j];
    }
    // Spaces the chunks one second apart so that their times keep the order of the text. Of three,
    // the offsets back are 0, 1, 2 with newest_first and 2, 1, 0 without; the newest gets
    // import_time itself.
    const auto back = std::chrono::seconds{static_cast<std::int64_t>(newest_first ? i : n - 1 - i)};
    out.push_back(TextChunk{std::move(joined), import_time - back});
  }
  return out;
}

}  // namespace quillory
