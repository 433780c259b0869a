#include "core/export/rich/rich_markdown.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/body/html_parse.h"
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

void escape_text(std::string_view s, std::string& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    bool slash = false;
    switch (c) {
      case '*': case '<': case '[': case ']': case '|': case '`': slash = true; break;
      case '\\': slash = i + 1 == s.size() || ascii_punct(s[i + 1]); break;
      case '_': {
        const auto prev = before(s, i);
        const auto next = at(s, i + 1);
        slash = !prev || !next || !alphanumeric(*prev) || !alphanumeric(*next);
        break;
      }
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
  explicit Renderer(const RichRenderOptions& o) : o_(o) {}

  void render(const Node& node, std::string& out) const {
    if (node.is_text()) {
      if (o_.ai) out += node.text;
      else escape_text(node.text, out);
      return;
    }
    if (!node.is_element()) {
      children(node, out);
      return;
    }
    element(node, out);
  }

  [[nodiscard]] std::string children(const Node& node) const {
    std::string out;
    children(node, out);
    return out;
  }

 private:
  void children(const Node& node, std::string& out) const {
    for (const Node* child : node.children) render(*child, out);
  }

  void element(const Node& e, std::string& out) const {
    const std::string_view n = e.name;
    if (n == "a") return link(e, out);
    if (n == "b" || n == "strong") return wrap(e, "**", out);
    if (n == "i" || n == "em") return wrap(e, "_", out);
    if (n == "s" || n == "strike") return wrap(e, "~~", out);
    if (n == "p" || n == "div") {
      std::string inner = children(e);
      out += o_.ai ? inner : paragraph_escape(inner);
      out += "\n\n";
      return;
    }
    if (n == "h1" || n == "h2" || n == "h3") return heading(e, static_cast<std::size_t>(n[1] - '0'), out);
    if (n == "br") {
      out += "  \n";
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
    children(e, out);
  }

  void wrap(const Node& e, std::string_view mark, std::string& out) const {
    out += mark;
    children(e, out);
    out += mark;
  }

  void link(const Node& e, std::string& out) const {
    std::string href;
    for (char c : attr(e, "href")) {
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
    out += '[';
    children(e, out);
    out += "](";
    out += href;
    out += ')';
  }

  void heading(const Node& e, std::size_t level, std::string& out) const {
    const std::string inner = children(e);
    std::string joined;
    bool first = true;
    for (std::string_view line : split_lines(inner)) {
      if (!first) joined.push_back(' ');
      joined += line;
      first = false;
    }
    std::string text(text_trim_white_space(joined));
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
    out += '\n';
    std::size_t counter = 0;
    for (const Node* item : e.children) {
      if (!item->is("li")) continue;
      ++counter;
      const std::string marker = ordered ? std::to_string(counter) + "." : std::string(o_.ai ? "*" : "-");
      const std::string& checked = attr(*item, "data-checked");
      const std::string_view mark = checked == "true" ? "[x] " : checked == "false" ? "[ ] " : "";
      const std::string inner = children(*item);
      const auto lines = split_lines(text_trim_white_space(inner));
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
  }

  void quotation(const Node& e, std::string& out) const {
    const std::string inner = children(e);
    out += '\n';
    bool first = true;
    for (std::string_view line : split_lines(text_trim_white_space(inner))) {
      if (!first) out += '\n';
      out += "> ";
      out += line;
      first = false;
    }
    out += "\n\n";
  }

  static void code(const Node& e, bool block, std::string& out) {
    const std::string text = rich_export_display(e);
    std::size_t width = longest_backtick_run(text) + 1;
    if (block) width = std::max<std::size_t>(width, 3);
    const std::string fence(width, '`');
    if (block) {
      out += "\n\n" + fence + "\n" + text + "\n" + fence + "\n\n";
    } else {
      out += fence + " " + text + " " + fence;
    }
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
        std::string text(text_trim_white_space(children(*cell)));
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

  const RichRenderOptions& o_;
};

}  // namespace

std::string rich_export_render_markdown(const Node& node, const RichRenderOptions& options) {
  std::string out;
  Renderer(options).render(node, out);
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
  return std::string(text_trim_white_space(out));
}

}  // namespace quillory
