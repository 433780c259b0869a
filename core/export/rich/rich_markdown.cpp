#include "core/export/rich/rich_markdown.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/body/html_parse.h"
#include "core/export/rich/markdown_delimiters.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::array<std::string_view, 12> kDefaultClassColours = {
    "#a52727", "#84420a", "#226137", "#006568", "#245e9f", "#72419a",
    "#fff0a6", "#cdecc8", "#cbe5fb", "#f5d2e2", "#f7dcb6", "#e4d5f6"};

constexpr std::size_t kTableSlotLimit = 1'048'576;

bool ascii_punct(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_isUAlphabetic(c)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The code point before byte `i`, or none at the start.
std::optional<UChar32> before(std::string_view s, std::size_t i) {
  if (i == 0) return std::nullopt;
  auto offset = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, offset, c);
  return c;
}

// The code point starting at byte `i`, or none past the end.
std::optional<UChar32> at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  auto offset = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), offset, static_cast<std::int32_t>(s.size()), c);
  return c;
}

// "&" followed by a complete character reference.
bool starts_reference(std::string_view s, std::size_t amp) {
  std::size_t i = amp + 1;
  bool (*digit)(char) = ascii_alnum;
  if (i < s.size() && s[i] == '#') {
    ++i;
    digit = ascii_digit;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
      ++i;
      digit = ascii_hex;
    }
  }
  const std::size_t first = i;
  while (i < s.size() && digit(s[i])) ++i;
  return i > first && i < s.size() && s[i] == ';';
}

bool space_or_tab_or_line(std::optional<UChar32> c) { return c && (*c == ' ' || *c == '\t' || *c == '\n'); }

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// GFM readers turn "www.", "scheme://" and e-mail addresses in plain text
// into links, and a web address's link runs on over any escape after it up
// to white space or "<", backslash and all. An escaped ".", ":" or "@"
// breaks the pattern for a reader that tokenizes the escape, and reads as
// the same text.
bool opens_autolink(std::string_view s, std::size_t i) {
  if (s[i] == ':') return i > 0 && ascii_letter(s[i - 1]) && s.substr(i + 1).starts_with("//");
  if (s[i] == '@') {
    constexpr std::string_view kLocal = ".-_+";
    return i > 0 && i + 1 < s.size() && (ascii_alnum(s[i - 1]) || kLocal.find(s[i - 1]) != std::string_view::npos) &&
           (ascii_alnum(s[i + 1]) || kLocal.find(s[i + 1]) != std::string_view::npos);
  }
  if (s[i] != '.' || i < 3) return false;
  const std::string_view w = s.substr(i - 3, 3);
  return std::all_of(w.begin(), w.end(), [](char c) { return c == 'w' || c == 'W'; });
}

bool space_or_tab_or_line(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// An address standing alone (white space or a line's edge on both sides; a
// mark may open right before it) is written as it is: a reader may link it,
// and that changes nothing else. That is a web address ("scheme://" or
// "www." and plain address characters) or an e-mail address (letters,
// digits, ".", "+" and "-" around one "@"). Characters a reader would
// escape, decode or take for markup, and other Markdown right after it,
// keep the escapes. Answers the end of the address whose run starts at
// `start` and whose "://", "www." or "@" is at `at`, or none.
std::optional<std::size_t> plain_address_end(std::string_view s, std::size_t start, std::size_t at,
                                             bool space_before, bool space_after) {
  if (start == 0 && !space_before) return std::nullopt;
  constexpr std::string_view kPlain = "-.:/?#=+,;!$";
  constexpr std::string_view kMailbox = ".+-";
  const auto in = [](std::string_view set) {
    return [set](char c) { return ascii_alnum(c) || set.find(c) != std::string_view::npos; };
  };
  const auto head = s.substr(start, at - start);
  std::size_t end = at + 1;
  std::function<bool(char)> tail;
  if (s[at] == ':') {
    if (head.empty() || !std::all_of(head.begin(), head.end(), ascii_letter)) return std::nullopt;
    end = at + 3;  // past "://"
    tail = in(kPlain);
  } else if (s[at] == '.') {
    if (head.size() != 3) return std::nullopt;  // the run begins with "www"
    tail = in(kPlain);
  } else {
    if (head.empty() || !std::all_of(head.begin(), head.end(), in(kMailbox))) return std::nullopt;
    tail = in(kMailbox);
  }
  const std::size_t first = end;
  while (end < s.size() && tail(s[end])) ++end;
  // Punctuation after an e-mail address is no part of it to a reader.
  if (s[at] == '@') {
    while (end > first && end < s.size() && std::string_view(",;:!?").find(s[end]) != std::string_view::npos) ++end;
  }
  if (end == first || (end == s.size() ? !space_after : !space_or_tab_or_line(s[end]))) return std::nullopt;
  return end;
}

// Whether a text may hold an address that plain_address_end writes as it is.
bool may_hold_address(std::string_view s) {
  return s.find("://") != std::string_view::npos || s.find('@') != std::string_view::npos ||
         s.find("ww.") != std::string_view::npos || s.find("WW.") != std::string_view::npos;
}

// "&#N;" for a code point: text that reads as punctuation next to a mark.
void write_reference(UChar32 c, std::string& out) {
  out += "&#";
  out += std::to_string(c);
  out += ';';
}

// White space (or a line's edge) on either side of a text, where it is
// known: what was written before it (nothing yet counts: a scratch buffer
// starts a block's line or a mark's text) and what is written after it.
struct TextEdges {
  bool space_before = false;
  bool space_after = false;
  bool lone_tilde = false;  // the body's one "~" is in this text
};

// With `reference_first`, the first code point is written as a reference (a
// mark just before needs punctuation after it).
void escape_text(std::string_view s, std::string& out, bool reference_first = false, TextEdges edges = {}) {
  std::size_t i = 0;
  if (reference_first && !s.empty()) {
    const auto first = at(s, 0);
    if (*first >= 0) {
      write_reference(*first, out);
      i = static_cast<std::size_t>(U8_LENGTH(*first));
    }
  }
  const std::size_t referenced = i;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    bool slash = false;
    switch (c) {
      case '*': case '[': case ']': case '|': case '`': slash = true; break;
      // No autolink can end right before it and swallow its backslash:
      // addresses not standing alone between white space are broken below.
      case '<': slash = true; break;
      case ':': case '.': case '@':
        if (opens_autolink(s, i)) {
          const std::size_t run = s.find_last_of(" \t\n", i) + 1;  // 0 when there is none
          const auto end = run < referenced ? std::nullopt
                                            : plain_address_end(s, run, i, edges.space_before, edges.space_after);
          if (end) {
            out.append(s.substr(i, *end - i));
            i = *end - 1;
            continue;
          }
          slash = true;
        }
        break;
      case '\\': slash = i + 1 == s.size() || ascii_punct(s[i + 1]); break;
      case '_': {
        const auto prev = i == referenced && referenced > 0 ? std::nullopt : before(s, i);
        const auto next = at(s, i + 1);
        slash = !prev || !next || !alphanumeric(*prev) || !alphanumeric(*next);
        break;
      }
      // A tilde opens strikethrough or, three in a row, a code fence; one
      // between spaces can do neither, unless those spaces are the text's
      // edge, which moves out of a mark and leaves the tilde beside it. The
      // body's only tilde has nothing to pair with, unless it stands beside
      // a mark: it would join a strikethrough mark's run, and one reader
      // takes it for a letter beside an emphasis mark.
      case '~':
        if (edges.lone_tilde) {
          const auto blank = [](char b) { return space_or_tab_or_line(b); };
          const auto at_i = s.begin() + static_cast<std::ptrdiff_t>(i);
          slash = (std::all_of(s.begin(), at_i, blank) && !edges.space_before) ||
                  (std::all_of(at_i + 1, s.end(), blank) && !edges.space_after);
          break;
        }
        slash = !space_or_tab_or_line(before(s, i)) || !space_or_tab_or_line(at(s, i + 1)) ||
                std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i),
                            [](char b) { return space_or_tab_or_line(b); }) ||
                std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 1, s.end(),
                            [](char b) { return space_or_tab_or_line(b); });
        break;
      case '&': slash = starts_reference(s, i); break;
      default: break;
    }
    if (slash) out.push_back('\\');
    out.push_back(c);
  }
}

std::string paragraph_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool first = true;
  while (true) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    out.append(line.substr(0, i));
    if (i < line.size()) {
      const char c = line[i];
      if (c == '-' || c == '+' || c == '#' || c == '>' || (!first && c == '=')) {
        out.push_back('\\');
      } else {
        std::size_t j = i;
        while (j < line.size() && ascii_digit(line[j])) ++j;
        if (j > i && j < line.size() && (line[j] == '.' || line[j] == ')')) {
          out.append(line.substr(i, j - i));
          out.push_back('\\');
          i = j;
        }
      }
      out.append(line.substr(i));
    }
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    text.remove_prefix(nl + 1);
    first = false;
  }
  return out;
}

// Lines ending at "\n" or "\r\n"; a final terminator opens no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

const std::string& attr(const Node& node, std::string_view name) {
  static const std::string kEmpty;
  const std::string* v = node.is_element() ? node.attribute(name) : nullptr;
  return v != nullptr ? *v : kEmpty;
}

// Text ending in an odd run of backslashes: its last one would escape what
// is written next.
bool ends_in_lone_backslash(std::string_view s) {
  std::size_t run = 0;
  while (run < s.size() && s[s.size() - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

// Breaks at the end of a paragraph (from `from` on) break nothing, and the
// backslash that breaks a blank line would be read as text there.
void drop_trailing_breaks(std::string& s, std::size_t from) {
  while (true) {
    const std::size_t last = s.find_last_not_of(" \t\n");
    if (last == std::string::npos || last < from ||
        !ends_in_lone_backslash(std::string_view(s).substr(from, last + 1 - from))) {
      return;
    }
    s.resize(last);  // the backslash and the white space after it
  }
}

// Code with an odd run of backslashes right before a "|": in a table cell,
// readers that take any backslash before a "|" for its escape and readers
// that count the run cannot both read it as one code span of one cell.
bool escaped_pipe_inside(std::string_view code) {
  for (std::size_t bar = code.find('|'); bar != std::string_view::npos; bar = code.find('|', bar + 1)) {
    if (ends_in_lone_backslash(code.substr(0, bar))) return true;
  }
  return false;
}

std::size_t longest_backtick_run(std::string_view s) {
  std::size_t best = 0, run = 0;
  for (char c : s) {
    run = c == '`' ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

std::size_t cell_span(const Node& cell, std::string_view name) {
  const std::string& v = attr(cell, name);
  if (v.empty() || !std::all_of(v.begin(), v.end(), ascii_digit)) return 1;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) return 1;
  return n >= 2 && n <= 64 ? static_cast<std::size_t>(n) : 1;
}

class Renderer {
 public:
  Renderer(const RichRenderOptions& o, const Node& root) : o_(o), lone_tilde_(tildes_in(root) == 1) {}

  void render(const Node& node, std::string& out) const {
    if (node.is_text()) {
      if (o_.ai) {
        out += node.text;
      } else {
        if (node.text.starts_with('^') && out.ends_with('[') && !reference_next_) out += '\\';
        TextEdges edges;
        edges.lone_tilde = lone_tilde_ && node.text.find('~') != std::string::npos;
        if (edges.lone_tilde || may_hold_address(node.text)) {
          edges.space_before = out.empty() || space_or_tab_or_line(out.back());
          edges.space_after = space_or_tab_or_line(std::optional<UChar32>(following(node)));
        }
        escape_text(node.text, out, reference_next_ && !node.text.empty(), edges);
        if (!node.text.empty()) reference_next_ = false;
      }
      return;
    }
    if (!node.is_element()) {
      children(node, out);
      return;
    }
    element(node, out);
  }

  [[nodiscard]] std::string children(const Node& node) const {
    return scratch([&](std::string& out) { children(node, out); });
  }

 private:
  // What was written last is remembered with the buffer it went to. A
  // buffer is known by a number never given twice: a later one may sit at
  // the address of one already gone.
  static constexpr std::uint64_t kNoBuffer = UINT64_MAX;

  std::uint64_t buffer_id(const std::string& out) const {
    for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it) {
      if (it->first == &out) return it->second;
    }
    return 0;  // the caller's own
  }

  // A new buffer, known by its number while `write` fills it.
  template <typename Write>
  std::string scratch(Write&& write) const {
    std::string out;
    struct Known {
      std::vector<std::pair<const std::string*, std::uint64_t>>& buffers;
      ~Known() { buffers.pop_back(); }
    } known{buffers_};
    buffers_.emplace_back(&out, ++buffer_count_);
    write(out);
    return out;
  }

  void children(const Node& node, std::string& out) const {
    for (const Node* child : node.children) render(*child, out);
  }

  // The children of a block that may hold text outside paragraphs (a list
  // item, a quotation, the body itself): each run of inline children gets
  // the paragraph's line-start escaping, so "# x" stays text, and ends its
  // paragraph before a block (a picture would otherwise share a paragraph
  // with the text after it). A list may follow a paragraph line directly,
  // and a to-do item's checkbox stays on the line of the paragraph after it.
  void block_children(const Node& node, std::string& out) const {
    std::size_t run = std::string::npos;
    bool content = false;  // the run holds more than checkboxes and white space
    auto flush = [&](bool paragraph_end) {
      if (run == std::string::npos) return;
      if (!o_.ai) {
        drop_trailing_breaks(out, run);
        out.replace(run, std::string::npos, paragraph_escape(std::string_view(out).substr(run)));
      }
      if (paragraph_end && content) out += "\n\n";
      run = std::string::npos;
      content = false;
    };
    for (const Node* child : node.children) {
      if (block_level(*child)) {
        flush(!child->is("ul") && !child->is("ol"));
      } else {
        if (run == std::string::npos) run = out.size();
        content = content || !(child->is("input") || (child->is_text() && rich_export_trim(child->text).empty()) ||
                               child->kind == NodeKind::comment);
      }
      render(*child, out);
    }
    flush(node.parent != nullptr);
  }

  static bool block_level(const Node& n) {
    static constexpr std::array<std::string_view, 22> kBlocks = {
        "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li",
        "blockquote", "pre", "table", "hr", "section", "article", "header", "footer", "main", "figure", "body"};
    return n.is_element() && std::find(kBlocks.begin(), kBlocks.end(), n.name) != kBlocks.end();
  }

  void element(const Node& e, std::string& out) const {
    const std::string_view n = e.name;
    if (n == "a") return link(e, out);
    if (n == "b" || n == "strong") return wrap(e, MarkdownMark::strong, out);
    if (n == "i" || n == "em") return wrap(e, MarkdownMark::emphasis, out);
    if (n == "s" || n == "strike") return wrap(e, MarkdownMark::strike, out);
    if (n == "p" || n == "div") {
      std::string inner = children(e);
      if (!o_.ai) drop_trailing_breaks(inner, 0);
      out += o_.ai ? inner : paragraph_escape(inner);
      out += "\n\n";
      return;
    }
    if (n == "h1" || n == "h2" || n == "h3") return heading(e, static_cast<std::size_t>(n[1] - '0'), out);
    if (n == "br") {
      // Two spaces end a line that has text; on a line with none they would
      // make it blank, ending the paragraph, where a backslash still breaks.
      const std::size_t line = out.find_last_of('\n') + 1;  // 0 when there is none
      const bool blank = std::all_of(out.begin() + static_cast<std::ptrdiff_t>(line), out.end(),
                                     [](char c) { return c == ' ' || c == '\t'; });
      out += !o_.ai && !in_cell_ && blank ? "\\\n" : "  \n";
      return;
    }
    if (n == "hr") {
      out += "\n***\n\n";
      return;
    }
    if (n == "ul" || n == "ol") return list(e, n == "ol", out);
    if (n == "blockquote") return quotation(e, out);
    if (n == "pre" || n == "code") return code(e, n == "pre", out);
    if (n == "img") {
      if (o_.ai) {
        out += "[picture]";
      } else {
        out += "![";
        if (attr(e, "alt").starts_with('^')) out += '\\';  // "[^" is a footnote reference to a reader
        escape_text(attr(e, "alt"), out);
        out += "](";
        out += attr(e, "src");
        out += ')';
      }
      return;
    }
    if (n == "input") {
      out += e.has_attribute("checked") ? "[x] " : "[ ] ";
      return;
    }
    if (n == "span" && o_.spans) return colour_span(e, out);
    if (n == "table") return table(e, out);
    if (e.parent == nullptr || (block_level(e) && n != "li")) return block_children(e, out);
    children(e, out);
  }

  static std::string_view usual_mark(MarkdownMark kind) {
    return kind == MarkdownMark::emphasis ? "_" : kind == MarkdownMark::strong ? "**" : "~~";
  }

  // The first code point a node writes, or none when it writes nothing; marks
  // count as their usual mark and blocks as a line's start. A text counts as
  // written, so an escaped mark character counts as its backslash.
  std::optional<UChar32> leading(const Node& n) const {
    if (n.is_text()) {
      if (n.text.empty()) return std::nullopt;
      if (o_.ai) return at(n.text, 0);
      // How the first character is written depends on a few after it.
      std::string written;
      escape_text(std::string_view(n.text).substr(0, 64), written);
      return at(written, 0);
    }
    if (!n.is_element()) return first_of(n.children);
    const std::string_view name = n.name;
    if (block_level(n) || name == "br" || name == "hr") return kMarkdownLineEdge;
    if (name == "b" || name == "strong" || name == "i" || name == "em" || name == "s" || name == "strike") {
      const std::string text = rich_export_display(n);
      if (text_trim_white_space(text).empty()) return first_of(n.children);
      return static_cast<UChar32>(usual_mark(name == "s" || name == "strike" ? MarkdownMark::strike
                                             : name == "i" || name == "em" ? MarkdownMark::emphasis
                                                                          : MarkdownMark::strong)[0]);
    }
    if (name == "a" && !attr(n, "href").empty()) return '[';
    if (name == "code") return '`';
    if (name == "img") return '!';
    if (name == "input") return '[';
    if (name == "span" && o_.spans && (!attr(n, "style").empty() || !attr(n, "class").empty())) return '<';
    return first_of(n.children);
  }

  std::optional<UChar32> first_of(std::span<Node* const> nodes) const {
    for (const Node* n : nodes) {
      if (const auto c = leading(*n)) return c;
    }
    return std::nullopt;
  }

  // The code point written right after an element: its next siblings' first,
  // else its parent's closing mark, else what follows an inline parent.
  UChar32 following(const Node& e) const {
    for (const Node* n = &e; n->parent != nullptr; n = n->parent) {
      const auto& siblings = n->parent->children;
      const auto self = std::find(siblings.begin(), siblings.end(), n);
      if (self != siblings.end()) {
        if (const auto c = first_of(std::span(std::next(self), siblings.end()))) return *c;
      }
      const Node& p = *n->parent;
      if (p.is("i") || p.is("em")) return '_';
      if (p.is("b") || p.is("strong")) return '*';
      if (p.is("s") || p.is("strike")) return '~';
      if (p.is("a") && !attr(p, "href").empty()) return ']';
      if (p.is("span") && o_.spans) return '<';
      if (p.parent == nullptr || block_level(p) || p.is("td") || p.is("th")) break;
    }
    return kMarkdownLineEdge;
  }

  static MarkdownMark mark_kind(char usual) {
    return usual == '_' ? MarkdownMark::emphasis : usual == '*' ? MarkdownMark::strong : MarkdownMark::strike;
  }

  enum class Join : unsigned char {
    none,
    plain,         // the span's content goes on inside the one just closed
    through_inner  // and its first mark goes on inside the mark closed at the seam
  };

  // Whether the element's span continues the one just closed: the same kind
  // of span, right after it. Marks meeting at the seam would join into one
  // run of the wrong length, unless the mark closed at the seam goes on too
  // (a span of the same kind, or plain text) and the seam disappears.
  Join joins_last_mark(const Node& e, MarkdownMark kind, const std::string& out) const {
    if (last_mark_.buffer != buffer_id(out) || last_mark_.end != out.size() || last_mark_.kind != kind) {
      return Join::none;
    }
    constexpr std::string_view kMarks = "*_~";
    const std::size_t closer = out.size() - last_mark_.mark.size();
    if (closer == 0) return Join::none;
    const auto first = first_of(e.children);
    const bool mark_first = first && *first < 0x80 && kMarks.find(static_cast<char>(*first)) != std::string_view::npos;
    // An escaped mark character before the closing mark is text.
    const bool seam = kMarks.find(out[closer - 1]) != std::string_view::npos &&
                      !ends_in_lone_backslash(std::string_view(out).substr(0, closer - 1));
    if (!seam) {
      // A nested mark first opens after the text; one of this very kind
      // would meet its own run.
      return mark_first && mark_kind(static_cast<char>(*first)) == kind ? Join::none : Join::plain;
    }
    const auto& inner = last_mark_.inner;
    if (!inner || inner->buffer != last_mark_.buffer || inner->end != closer) return Join::none;
    if (!mark_first) return Join::plain;
    return mark_kind(static_cast<char>(*first)) == inner->kind ? Join::through_inner : Join::none;
  }

  // Emphasis, strong text or strikethrough. White space at the span's edges
  // goes outside the marks and a span of white space alone gets none; the
  // marks are those a reader takes for what they are (see
  // markdown_delimiters.h). AI text keeps the plain marks.
  void wrap(const Node& e, MarkdownMark kind, std::string& out) const {
    const std::string_view usual = usual_mark(kind);
    if (o_.ai) {
      out += usual;
      children(e, out);
      out += usual;
      return;
    }
    // A span right after one of its kind is the same span to a reader: the
    // earlier one is reopened and this one's text joins it.
    if (const Join join = joins_last_mark(e, kind, out); join != Join::none) {
      const LastMark outer = last_mark_;
      const std::string_view mark = outer.mark;
      out.resize(out.size() - mark.size());
      if (join == Join::through_inner) {
        last_mark_ = *outer.inner;
      } else if (outer.inner && outer.inner->end == out.size()) {
        // Text after the mark at the seam: it must still close there.
        const auto inner_last = before(out, out.size() - outer.inner->mark.size());
        const auto first = first_of(e.children);
        if (inner_last && *inner_last >= 0 && first && *first >= 0 &&
            !markdown_closes(outer.inner->mark, static_cast<char32_t>(*inner_last), static_cast<char32_t>(*first))) {
          reference_next_ = markdown_alphanumeric_like(static_cast<char32_t>(*first));
        }
      }
      const std::size_t start = out.size();
      children(e, out);
      const LastMark closed = last_mark_;
      std::size_t core_end = out.size();
      while (core_end > start) {
        const auto c = before(out, core_end);
        if (!c || *c < 0 || !markdown_white_space(static_cast<char32_t>(*c))) break;
        core_end -= static_cast<std::size_t>(U8_LENGTH(*c));
      }
      const std::string trailing = out.substr(core_end);
      out.resize(core_end);
      if (ends_in_lone_backslash(out)) out += '\\';
      const auto last = before(out, out.size());
      const UChar32 n = trailing.empty() ? following(e) : kMarkdownLineEdge;
      if (last && *last >= 0 && !markdown_closes(mark, static_cast<char32_t>(*last), static_cast<char32_t>(n))) {
        reference_next_ = markdown_alphanumeric_like(static_cast<char32_t>(n));
      }
      last_mark_ = outer;
      last_mark_.inner =
          closed.buffer == outer.buffer && closed.end == out.size() ? std::make_shared<LastMark>(closed) : nullptr;
      out += mark;
      last_mark_.end = out.size();
      out += trailing;
      return;
    }
    const std::size_t start = out.size();
    out += usual;  // what the children see before them
    children(e, out);
    const LastMark closed = last_mark_;  // the last mark inside, if any
    std::string inner = out.substr(start + usual.size());
    out.resize(start);
    std::size_t core_begin = 0, core_end = inner.size();
    while (core_begin < core_end) {
      const auto c = at(inner, core_begin);
      if (!c || *c < 0 || !markdown_white_space(static_cast<char32_t>(*c))) break;
      core_begin += static_cast<std::size_t>(U8_LENGTH(*c));
    }
    while (core_end > core_begin) {
      const auto c = before(inner, core_end);
      if (!c || *c < 0 || !markdown_white_space(static_cast<char32_t>(*c))) break;
      core_end -= static_cast<std::size_t>(U8_LENGTH(*c));
    }
    out.append(inner, 0, core_begin);
    if (core_begin == core_end) {
      out.append(inner, core_begin);
      return;
    }
    std::string_view core = std::string_view(inner).substr(core_begin, core_end - core_begin);
    // A backslash left last (it stood before white space) would escape the
    // closing mark; doubled, it is still one backslash.
    std::string doubled;
    if (ends_in_lone_backslash(core)) {
      doubled = std::string(core) + '\\';
      core = doubled;
    }
    const auto prev = before(out, out.size());
    const UChar32 p = prev && *prev >= 0 ? *prev : kMarkdownLineEdge;
    const bool trailing_space = core_end < inner.size();
    const UChar32 n = trailing_space ? kMarkdownLineEdge : following(e);
    const auto d = markdown_delimiters(kind, static_cast<char32_t>(p), static_cast<char32_t>(*at(core, 0)),
                                       static_cast<char32_t>(*before(core, core.size())),
                                       static_cast<char32_t>(n));
    if (d.reference_before) {
      out.resize(out.size() - static_cast<std::size_t>(U8_LENGTH(p)));
      write_reference(p, out);
    }
    out += d.mark;
    out += core;
    const std::size_t closer_at = out.size();
    out += d.mark;
    // A mark closed right at this one's closing mark, moved with the text.
    const std::uint64_t id = buffer_id(out);
    const std::size_t seam = start + usual.size() + core_end;
    std::shared_ptr<const LastMark> inner_mark;
    if (closed.buffer == id && closed.end == seam && doubled.empty()) {
      inner_mark = moved(closed, static_cast<std::ptrdiff_t>(closer_at) - static_cast<std::ptrdiff_t>(seam));
    }
    last_mark_ = {id, out.size(), kind, d.mark, std::move(inner_mark)};
    out.append(inner, core_end);
    if (d.reference_after) reference_next_ = true;
  }

  void link(const Node& e, std::string& out) const {
    std::string href;
    const std::string& raw = attr(e, "href");
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      // A reader resolves character references and backslash escapes in a
      // destination, and a table row splits at every bare "|".
      if (!o_.ai && (c == '\\' || (c == '|' && in_cell_))) {
        href += '\\';
        href += c;
        continue;
      }
      if (!o_.ai && c == '&' && starts_reference(raw, i)) {
        href += "&amp;";
        continue;
      }
      switch (c) {
        case '(': href += "%28"; break;
        case ')': href += "%29"; break;
        case ' ': href += "%20"; break;
        case '<': href += "%3C"; break;
        case '>': href += "%3E"; break;
        case '\n': href += "%0A"; break;
        case '\r': href += "%0D"; break;
        case '\t': href += "%09"; break;
        case '\\': href += "%5C"; break;
        case '"': href += "%22"; break;
        default: href.push_back(c);
      }
    }
    if (href.empty()) return children(e, out);
    // "!" right before "[" would make the link a picture.
    if (!o_.ai && out.ends_with('!')) {
      const std::size_t bang = out.size() - 1;
      std::size_t slashes = 0;
      while (slashes < bang && out[bang - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) out.insert(bang, 1, '\\');
    }
    out += '[';
    children(e, out);
    out += "](";
    out += href;
    out += ')';
  }

  void heading(const Node& e, std::size_t level, std::string& out) const {
    std::string inner = children(e);
    if (!o_.ai) drop_trailing_breaks(inner, 0);
    // A heading is one line: its line breaks become spaces.
    std::string joined;
    bool first = true;
    for (std::string_view line : split_lines(inner)) {
      if (!first) joined.push_back(' ');
      // A Markdown break, now a space; AI text writes breaks as two spaces,
      // so a backslash there is the heading's own text.
      if (!o_.ai && ends_in_lone_backslash(line)) line.remove_suffix(1);
      joined += line;
      first = false;
    }
    std::string text(rich_export_trim(joined));
    if (!o_.ai && !text.empty()) {
      const std::size_t run_start = text.find_last_not_of('#');
      if (run_start == std::string::npos) {
        text.insert(0, 1, '\\');
      } else if (run_start + 1 < text.size() && (text[run_start] == ' ' || text[run_start] == '\t')) {
        text.insert(run_start + 1, 1, '\\');
      }
    }
    out += '\n';
    out.append(level, '#');
    out += ' ';
    out += text;
    out += "\n\n";
  }

  void list(const Node& e, bool ordered, std::string& out) const {
    // A list right after another of its kind would read as its continuation:
    // it takes the other marker ("*" after "-", ")" after ".").
    const bool follows_list = !o_.ai && last_list_.buffer == buffer_id(out) && last_list_.ordered == ordered &&
                              last_list_.end <= out.size() &&
                              out.find_first_not_of(" \t\n", last_list_.end) == std::string::npos;
    const bool other = follows_list && !last_list_.other;
    out += '\n';
    std::size_t counter = 0;
    for (const Node* item : e.children) {
      if (!item->is("li")) continue;
      ++counter;
      const std::string marker = ordered ? std::to_string(counter) + (other ? ")" : ".")
                                         : std::string(o_.ai || other ? "*" : "-");
      const std::string& checked = attr(*item, "data-checked");
      const std::string_view mark = checked == "true" ? "[x] " : checked == "false" ? "[ ] " : "";
      const std::string inner = scratch([&](std::string& o) { block_children(*item, o); });
      const auto lines = split_lines(rich_export_trim(inner));
      out += marker;
      out += ' ';
      out += mark;
      if (!lines.empty()) out += lines.front();
      out += '\n';
      for (std::size_t i = 1; i < lines.size(); ++i) {
        out.append(marker.size() + 1, ' ');
        out += lines[i];
        out += '\n';
      }
    }
    out += '\n';
    last_list_ = {buffer_id(out), out.size(), ordered, other};
  }

  void quotation(const Node& e, std::string& out) const {
    const std::string inner = scratch([&](std::string& o) { block_children(e, o); });
    out += '\n';
    bool first = true;
    for (std::string_view line : split_lines(rich_export_trim(inner))) {
      if (!first) out += '\n';
      out += "> ";
      out += line;
      first = false;
    }
    out += "\n\n";
  }

  void code(const Node& e, bool pre, std::string& out) const {
    std::string text = rich_export_display(e);
    const bool block = pre && !in_cell_;
    if (pre && in_cell_ && text.ends_with('\n')) text.pop_back();  // the block's own line end
    std::size_t width = longest_backtick_run(text) + 1;
    if (block) width = std::max<std::size_t>(width, 3);
    const std::string fence(width, '`');
    if (block) {
      // The closing fence goes on the line after the code: a code text that
      // already ends its last line needs no line feed of its own.
      const bool ended = !o_.ai && text.ends_with('\n');
      out += "\n\n" + fence + "\n" + text + (ended ? "" : "\n") + fence + "\n\n";
      return;
    }
    if (!o_.ai && last_code_.buffer == buffer_id(out) && last_code_.end == out.size()) {
      // Code right after code is one code span to a reader (the fences
      // would join): the earlier span is written again with this text.
      out.resize(last_code_.begin);
      text = last_code_.code + text;
    }
    // Inline code from here: a table row is one line, so a code block in a
    // cell comes here too.
    const std::string code_text = text;
    if (!o_.ai && in_cell_ && escaped_pipe_inside(text)) {
      // Written as text, which every reader reads alike.
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::replace(text.begin(), text.end(), '\r', ' ');
      escape_text(text, out);
      return;
    }
    if (!o_.ai) {
      // Inline code reads line breaks as spaces; written as spaces they stay
      // out of the line-start escaping. In a table cell a bare "|" would end
      // the cell, code or not.
      std::string written;
      for (const char c : text) {
        if (c == '\n' || c == '\r') written += ' ';
        else if (c == '|' && in_cell_) written += "\\|";
        else written += c;
      }
      text = std::move(written);
    }
    const std::size_t begin = out.size();
    const std::string span_fence(longest_backtick_run(text) + 1, '`');
    out += span_fence + " " + text + " " + span_fence;
    last_code_ = {buffer_id(out), begin, out.size(), code_text};
  }

  void colour_span(const Node& e, std::string& out) const {
    std::string style = attr(e, "style");
    std::string_view classes = attr(e, "class");
    constexpr std::string_view kSpace = " \t\n\f\r";
    while (!classes.empty()) {
      const std::size_t start = classes.find_first_not_of(kSpace);
      if (start == std::string_view::npos) break;
      classes.remove_prefix(start);
      const std::string_view piece = classes.substr(0, classes.find_first_of(kSpace));
      classes.remove_prefix(piece.size());
      const auto found = std::find(kRichColourClasses.begin(), kRichColourClasses.end(), piece);
      if (found == kRichColourClasses.end()) continue;
      const auto index = static_cast<std::size_t>(found - kRichColourClasses.begin());
      if (!style.empty()) style += ';';
      style += piece.starts_with("tc-") ? "color:" : "background-color:";
      if (index < o_.class_colours.size()) style += o_.class_colours[index];
      else style += kDefaultClassColours[index];
    }
    if (style.empty()) return children(e, out);
    out += "<span style=\"";
    rich_export_escape_attribute(style, out);
    out += "\">";
    children(e, out);
    out += "</span>";
  }

  struct Cell {
    std::string text;
    std::size_t cols = 1;
    std::size_t rows = 1;
  };

  void table(const Node& e, std::string& out) const {
    std::vector<std::vector<Cell>> rows;
    auto add_row = [&](const Node& tr) {
      auto& row = rows.emplace_back();
      for (const Node* cell : tr.children) {
        if (!cell->is("td") && !cell->is("th")) continue;
        const bool outer_cell = in_cell_;
        in_cell_ = true;
        std::string text(rich_export_trim(children(*cell)));
        in_cell_ = outer_cell;
        std::replace(text.begin(), text.end(), '\n', ' ');
        row.push_back(Cell{std::move(text), cell_span(*cell, "colspan"), cell_span(*cell, "rowspan")});
      }
    };
    for (const Node* child : e.children) {
      if (child->is("tr")) {
        add_row(*child);
      } else if (child->is("thead") || child->is("tbody")) {
        for (const Node* tr : child->children) {
          if (tr->is("tr")) add_row(*tr);
        }
      }
    }
    if (rows.empty()) return;

    std::vector<std::vector<std::string>> lines = grid(rows);
    auto write_row = [&](const std::vector<std::string>& slots) {
      out += "| ";
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i > 0) out += " | ";
        out += slots[i];
      }
      out += " |";
    };
    out += '\n';
    write_row(lines.front());
    out += "\n|";
    for (std::size_t i = 0; i < std::max<std::size_t>(1, lines.front().size()); ++i) out += " --- |";
    out += '\n';
    for (std::size_t r = 1; r < lines.size(); ++r) {
      if (r > 1) out += '\n';
      write_row(lines[r]);
    }
    out += "\n\n";
  }

  // The spanned grid, or each row's cells in order when it would grow too big.
  static std::vector<std::vector<std::string>> grid(std::vector<std::vector<Cell>>& rows) {
    const std::size_t count = rows.size();
    std::vector<std::vector<std::optional<std::string>>> slots(count);
    bool abandoned = false;
    for (std::size_t n = 0; n < count && !abandoned; ++n) {
      std::size_t column = 0;
      for (Cell& cell : rows[n]) {
        std::size_t c = column;
        while (c < slots[n].size() && slots[n][c].has_value()) ++c;
        const std::size_t e = c + cell.cols;
        if (e > kTableSlotLimit / count) {
          abandoned = true;
          break;
        }
        for (std::size_t r = n; r < std::min(count, n + cell.rows); ++r) {
          if (slots[r].size() < e) slots[r].resize(e);
          for (std::size_t k = c; k < e; ++k) slots[r][k] = std::string();
        }
        slots[n][c] = cell.text;
        column = e;
      }
    }
    std::vector<std::vector<std::string>> lines(count);
    if (abandoned) {
      for (std::size_t n = 0; n < count; ++n) {
        for (Cell& cell : rows[n]) lines[n].push_back(std::move(cell.text));
      }
      return lines;
    }
    std::size_t columns = 0;
    for (const auto& row : slots) columns = std::max(columns, row.size());
    for (std::size_t n = 0; n < count; ++n) {
      lines[n].resize(columns);
      for (std::size_t k = 0; k < slots[n].size(); ++k) {
        if (slots[n][k]) lines[n][k] = std::move(*slots[n][k]);
      }
    }
    return lines;
  }

  // The tildes of a body's texts and picture descriptions.
  static std::size_t tildes_in(const Node& root) {
    std::size_t n = 0;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
      const Node* at = stack.back();
      stack.pop_back();
      if (at->is_text()) n += static_cast<std::size_t>(std::count(at->text.begin(), at->text.end(), '~'));
      if (at->is("img")) n += static_cast<std::size_t>(std::count(attr(*at, "alt").begin(), attr(*at, "alt").end(), '~'));
      for (const Node* c : at->children) stack.push_back(c);
    }
    return n;
  }

  const RichRenderOptions& o_;
  const bool lone_tilde_;  // the body holds one "~" in all its text
  // Written by the renderer as it goes (one render, one thread).
  mutable bool reference_next_ = false;  // the next text starts with a reference
  mutable bool in_cell_ = false;
  mutable std::vector<std::pair<const std::string*, std::uint64_t>> buffers_;  // the scratch buffers alive
  mutable std::uint64_t buffer_count_ = 0;
  struct LastList {
    std::uint64_t buffer = kNoBuffer;  // the output it was written to
    std::size_t end = 0;
    bool ordered = false;
    bool other = false;  // it used the other marker
  };
  mutable LastList last_list_;
  struct LastMark {
    std::uint64_t buffer = kNoBuffer;  // the output it was written to
    std::size_t end = 0;               // just past its closing mark
    MarkdownMark kind = MarkdownMark::emphasis;
    std::string_view mark;
    std::shared_ptr<const LastMark> inner;  // closed right before its closing mark
  };
  static std::shared_ptr<const LastMark> moved(const LastMark& m, std::ptrdiff_t by) {
    auto copy = std::make_shared<LastMark>(m);
    copy->end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m.end) + by);
    if (m.inner) copy->inner = moved(*m.inner, by);
    return copy;
  }
  mutable LastMark last_mark_;
  struct LastCode {
    std::uint64_t buffer = kNoBuffer;  // the output it was written to
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string code;
  };
  mutable LastCode last_code_;
};

}  // namespace

std::string rich_export_render_markdown(const Node& node, const RichRenderOptions& options) {
  std::string out;
  Renderer(options, node).render(node, out);
  return out;
}

void rich_export_escape_attribute(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

std::string rich_export_display(const Node& node) {
  std::string out;
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_text()) {
      out += n->text;
      continue;
    }
    if (n->kind == NodeKind::comment) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

std::string rich_export_body(std::string_view html, bool spans, bool ai) {
  const auto doc = html_parse_fragment(html);
  const RichRenderOptions options{spans, ai, {}};
  const std::string out = rich_export_render_markdown(*doc->root(), options);
  return std::string(rich_export_trim(out));
}

std::string_view rich_export_trim(std::string_view text) {
  constexpr std::string_view kEdge = " \t\n\r\f";
  const std::size_t first = text.find_first_not_of(kEdge);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kEdge) - first + 1);
}

}  // namespace quillory
