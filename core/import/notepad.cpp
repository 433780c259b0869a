#include "core/import/notepad.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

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
  return marker_end < line.size() && u_isUWhiteSpace(next_at(line, marker_end).cp);
}

std::vector<SplitChunk> notepad_split(std::string_view text, Timestamp base, bool newest_at_top) {
  const std::string normalized = text_normalize_newlines(text);
  std::vector<std::string> kept;
  std::string group;  // lines joined with LF, as they stand
  bool group_empty = true;
  std::size_t blanks = 0;
  std::optional<bool> previous_is_item;  // none: no previous non-blank line

  auto join = [&](std::string_view line) {
    if (!group_empty) group += '\n';
    group += line;
    group_empty = false;
  };
  auto close = [&] {
    if (!group_empty) {
      std::string normal = chunk_normal_form(group);
      if (text_scalar_count(normal) > 2) kept.push_back(std::move(normal));
    }
    group.clear();
    group_empty = true;
  };

  std::string_view rest = normalized;
  for (;;) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    if (is_rule(line)) {
      close();
      blanks = 0;
      previous_is_item.reset();
    } else if (is_blank(line)) {
      ++blanks;
    } else {
      const bool item = notepad_is_list_item(line);
      if (blanks >= 2) {
        if (!(previous_is_item && *previous_is_item && item)) close();
      } else if (blanks == 1 && previous_is_item && !*previous_is_item && !item) {
        join("");
      }
      join(line);
      blanks = 0;
      previous_is_item = item;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  close();

  const std::vector<Timestamp> times = import_chunk_times(base, kept.size(), newest_at_top);
  std::vector<SplitChunk> out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string hash = import_plain_chunk_hash(kept[i]);
    out.push_back(SplitChunk{std::move(kept[i]), std::move(hash), times[i], static_cast<std::uint32_t>(i)});
  }
  return out;
}

}  // namespace quillory
