// Ahead-of-parser nesting bound: a light tokenizer and an approximate model of
// the HTML tree builder's stack of open elements.
#include "core/body/nesting_guard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace quillory {
namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// The bigger sets, looked up once per element the model meets.
template <std::size_t N>
std::unordered_set<std::string_view> as_set(const std::array<std::string_view, N>& a) {
  return {a.begin(), a.end()};
}

constexpr std::array<std::string_view, 20> kVoid = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
    "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "menuitem"};
constexpr std::array<std::string_view, 14> kFormatting = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
    "tt", "u"};
constexpr std::array<std::string_view, 7> kMarkerElements = {
    "td", "th", "caption", "applet", "object", "marquee", "template"};
constexpr std::array<std::string_view, 9> kRawText = {
    "script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"};
constexpr std::array<std::string_view, 36> kClosesParagraph = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
    "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main",
    "menu", "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5",
    "h6", "pre", "listing", "form", "table", "hr", "xmp"};
constexpr std::array<std::string_view, 13> kButtonScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
    "button", "svg", "math", "foreignobject"};
constexpr std::array<std::string_view, 12> kDefaultScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
    "svg", "math", "foreignobject"};
// The parser's "special" elements that stop the search for an open list item.
constexpr std::array<std::string_view, 78> kSpecial = {
    "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
    "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir",
    "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame",
    "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr",
    "html", "iframe", "img", "input", "keygen", "li", "link", "listing", "main", "marquee",
    "menu", "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "param",
    "plaintext", "pre", "script", "section", "select", "source", "style", "summary",
    "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
    "track", "ul", "wbr"};

bool is_special(std::string_view n) {
  static const auto set = as_set(kSpecial);
  return set.contains(n);
}

bool closes_paragraph(std::string_view n) {
  static const auto set = as_set(kClosesParagraph);
  return set.contains(n);
}

bool is_void_element(std::string_view n) {
  static const auto set = as_set(kVoid);
  return set.contains(n);
}

// Block-level start tags that the parser inserts without first reopening
// the formatting elements an earlier end tag closed.
bool reopens_formatting(std::string_view n) {
  static const std::unordered_set<std::string_view> kNoReopen = [] {
    std::unordered_set<std::string_view> set(kClosesParagraph.begin(), kClosesParagraph.end());
    for (std::string_view extra : {"li", "dd", "dt", "tr", "td", "th", "tbody", "thead", "tfoot",
                                   "caption", "col", "colgroup", "html", "body", "head", "frameset",
                                   "option", "optgroup", "select", "textarea", "title", "script",
                                   "style", "template", "plaintext"}) {
      set.insert(extra);
    }
    return set;
  }();
  return !kNoReopen.contains(n);
}

bool is_heading(std::string_view n) {
  return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
}

struct Tag {
  bool end = false;
  bool self_closing = false;
  std::string name;
  std::string_view attributes;  // the raw text between the name and the '>'
  std::size_t name_stop = 0;     // index just past the tag's name
  std::size_t stop = 0;          // index just past the tag's '>'
  // Each attribute's raw text (name, and "=" and value when it has them).
  std::vector<std::pair<std::size_t, std::size_t>> attribute_spans;
};

class Model {
 public:
  explicit Model(std::size_t cap) : cap_(cap) {}

  [[nodiscard]] bool in_foreign() const { return foreign_ > 0; }

  // Whether the start tag may stay; false drops it.
  bool start(const Tag& t) {
    if (reopens_formatting(t.name)) reconstruct();
    close_implied(t.name);
    const bool is_void = is_void_element(t.name) || (t.self_closing && in_foreign());
    if (is_void) return true;
    // An HTML title holds nothing but text, so one past the cap deepens the
    // tree by a single level; a page's title stays where the parser puts it
    // however deep it stands.
    const bool text_only = t.name == "title" && !in_foreign();
    if (stack_.size() >= cap_ && !text_only) {
      dropped_.push_back(t.name);
      return false;
    }
    push(t.name, 0, t.attributes);
    return true;
  }

  // Whether the end tag may stay; false drops it (its start tag was dropped).
  bool end(const Tag& t) {
    // Only the most recent dropped tags are looked at, which keeps each end
    // tag's cost bounded whatever was dropped before.
    const std::size_t floor = dropped_.size() > 16 ? dropped_.size() - 16 : 0;
    for (std::size_t i = dropped_.size(); i-- > floor;) {
      if (dropped_[i] == t.name) {
        dropped_.resize(i);
        return false;
      }
    }
    if (one_of(t.name, kFormatting)) {
      const std::size_t from = last_marker();
      for (std::size_t i = list_.size(); i-- > from;) {
        if (list_[i] != 0 && names_[list_[i]] == t.name) {
          const std::uint32_t id = list_[i];
          list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
          if (open_[id]) pop_to_id(id);
          else --detached_;
          return true;
        }
      }
    }
    // Like the parser, an end tag does not reach past a table, a cell or
    // another scope boundary.
    pop_to_name(t.name, kDefaultScope);
    return true;
  }

  void text() { reconstruct(); }

 private:
  struct Open {
    std::string name;
    std::uint32_t id;  // formatting entry, or 0
  };

  void push(const std::string& name, std::uint32_t id = 0, std::string_view attributes = {}) {
    if (one_of(name, kFormatting) && id == 0) {
      std::string key = name + '\0' + std::string(attributes);
      noahs_ark(key);
      id = static_cast<std::uint32_t>(names_.size());
      names_.push_back(name);
      keys_.push_back(std::move(key));
      open_.push_back(1);
      list_.push_back(id);
    } else if (id != 0) {
      open_[id] = 1;
    }
    if (one_of(name, kMarkerElements)) list_.push_back(0);
    if (name == "svg" || name == "math") ++foreign_;
    if (name == "p") ++paragraphs_;
    stack_.push_back(Open{name, id});
  }

  // The parser keeps at most three identical formatting entries after the
  // last marker; the earliest goes. Identity is the raw attribute text here,
  // which can only keep more entries than the parser does.
  void noahs_ark(const std::string& key) {
    const std::size_t from = last_marker();
    std::size_t same = 0, earliest = 0;
    for (std::size_t i = list_.size(); i-- > from;) {
      if (list_[i] != 0 && keys_[list_[i]] == key) {
        ++same;
        earliest = i;
      }
    }
    if (same >= 3) forget_entry(earliest);
  }

  // Takes an entry out of the list; its element, if open, stays open.
  void forget_entry(std::size_t index) {
    const std::uint32_t id = list_[index];
    if (!open_[id]) --detached_;
    open_[id] = 0;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void pop() {
    Open& o = stack_.back();
    if (o.id != 0 && open_[o.id]) {
      open_[o.id] = 0;
      ++detached_;
    }
    if (o.name == "svg" || o.name == "math") --foreign_;
    if (o.name == "p") --paragraphs_;
    if (one_of(o.name, kMarkerElements)) {
      const std::size_t m = last_marker();
      for (std::size_t i = m; i < list_.size(); ++i) {
        if (list_[i] != 0 && !open_[list_[i]]) --detached_;
      }
      list_.resize(m == 0 ? 0 : m - 1);
    }
    stack_.pop_back();
  }

  void pop_to_id(std::uint32_t id) {
    while (!stack_.empty()) {
      const bool hit = stack_.back().id == id;
      pop();
      if (hit) break;
    }
    // The entry left the list too, so it is not waiting to be reopened.
    if (detached_ > 0) --detached_;
  }

  // Pops to the topmost element of that name unless a barrier comes first.
  template <std::size_t N = 1>
  bool pop_to_name(std::string_view name, const std::array<std::string_view, N>& barrier) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name) {
        while (stack_.size() > i) pop();
        return true;
      }
      if (one_of(stack_[i].name, barrier)) return false;
    }
    return false;
  }

  [[nodiscard]] std::size_t last_marker() const {
    for (std::size_t i = list_.size(); i-- > 0;) {
      if (list_[i] == 0) return i + 1;
    }
    return 0;
  }

  // The parser reopens formatting elements that an unrelated end tag closed.
  void reconstruct() {
    if (detached_ == 0) return;
    for (std::size_t i = last_marker(); i < list_.size(); ++i) {
      const std::uint32_t id = list_[i];
      if (id == 0 || open_[id]) continue;
      // The list is bounded by what was once open, so what the parser reopens
      // past the cap stays bounded too.
      if (stack_.size() >= cap_) return;
      --detached_;
      push(names_[id], id);
    }
  }

  void close_list_item(std::string_view a, std::string_view b) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const std::string& n = stack_[i].name;
      if (n == a || n == b) {
        while (stack_.size() > i) pop();
        return;
      }
      if (is_special(n) && n != "address" && n != "div" && n != "p") return;
    }
  }

  void close_implied(const std::string& name) {
    if (paragraphs_ > 0 && (closes_paragraph(name) || name == "li" || name == "dd" || name == "dt")) {
      pop_to_name("p", kButtonScope);
    }
    if (name == "li") close_list_item("li", "li");
    if (name == "dd" || name == "dt") close_list_item("dd", "dt");
    if (is_heading(name) && !stack_.empty() && is_heading(stack_.back().name)) pop();
    if ((name == "option" || name == "optgroup") && !stack_.empty() &&
        stack_.back().name == "option") {
      pop();
    }
    constexpr std::array<std::string_view, 1> table = {"table"};
    if (name == "td" || name == "th") {
      if (!pop_to_name("td", table)) pop_to_name("th", table);
    }
    if (name == "tr") pop_to_name("tr", table);
    if (name == "tbody" || name == "thead" || name == "tfoot") {
      if (!pop_to_name("tbody", table) && !pop_to_name("thead", table)) {
        pop_to_name("tfoot", table);
      }
    }
    if (name == "a" || name == "nobr") {
      // A second one first ends the one in the list (the adoption agency),
      // and that entry leaves the list.
      const std::size_t from = last_marker();
      for (std::size_t i = list_.size(); i-- > from;) {
        if (list_[i] != 0 && names_[list_[i]] == name) {
          const std::uint32_t id = list_[i];
          const bool open = open_[id] != 0;
          forget_entry(i);
          if (open) {
            open_[id] = 1;  // pop_to_id expects it open and detaches nothing for it
            pop_to_id(id);
          }
          break;
        }
      }
    }
    if (name == "button") pop_to_name(name, kButtonScope);
  }

  std::size_t cap_;
  std::vector<Open> stack_;
  std::vector<std::string> dropped_;
  std::vector<std::string> names_{""};  // formatting entries by id; id 0 is unused
  std::vector<std::string> keys_{""};   // name and raw attributes, for Noah's ark
  std::vector<std::uint8_t> open_{0};
  std::vector<std::uint32_t> list_;     // 0 is a marker
  std::size_t detached_ = 0;
  std::size_t foreign_ = 0;
  std::size_t paragraphs_ = 0;
};

// Reads a tag whose '<' is at i (start or end tag); false at end of input,
// where the tokenizer drops an unfinished tag.
bool read_tag(std::string_view s, std::size_t i, Tag& t) {
  std::size_t p = i + 1;
  t.end = s[p] == '/';
  if (t.end) ++p;
  t.name.clear();
  while (p < s.size() && !html_space(s[p]) && s[p] != '/' && s[p] != '>') {
    t.name.push_back(lower_byte(s[p]));
    ++p;
  }
  t.self_closing = false;
  t.name_stop = p;
  t.attribute_spans.clear();
  const std::size_t attributes_start = p;
  while (p < s.size()) {
    const char c = s[p];
    if (c == '>') {
      t.stop = p + 1;
      t.attributes = s.substr(attributes_start, p - attributes_start);
      return true;
    }
    if (c == '/') {
      t.self_closing = p + 1 < s.size() && s[p + 1] == '>';
      ++p;
      continue;
    }
    if (html_space(c)) {
      ++p;
      continue;
    }
    // An attribute: name, then perhaps "=" and a value.
    const std::size_t attribute_start = p;
    ++p;  // the first character always belongs to the name (even '=')
    while (p < s.size() && !html_space(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=') ++p;
    std::size_t q = p;
    while (q < s.size() && html_space(s[q])) ++q;
    if (q < s.size() && s[q] == '=') {
      p = q + 1;
      while (p < s.size() && html_space(s[p])) ++p;
      if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
        const std::size_t close = s.find(s[p], p + 1);
        if (close == std::string_view::npos) return false;
        p = close + 1;
      } else {
        while (p < s.size() && !html_space(s[p]) && s[p] != '>') ++p;
      }
    }
    t.attribute_spans.emplace_back(attribute_start, p);
    t.self_closing = false;
  }
  return false;
}

// The parser checks each attribute's name against every earlier one of the
// same tag, so one tag with tens of thousands of distinct names costs it time
// that grows with the square of their number. Past the cap, a tag keeps only
// the names that a body keeps or that change how the markup parses; a name
// seen twice is dropped by the parser anyway, so the body comes out the same.
bool attribute_kept_past_cap(std::string_view raw) {
  static constexpr std::array<std::string_view, 12> kKept = {
      "class", "style", "href", "src", "type", "checked", "colspan", "rowspan", "color", "face", "size", "encoding"};
  std::size_t end = 1;
  while (end < raw.size() && raw[end] != '=' && !html_space(raw[end]) && raw[end] != '/') ++end;
  const std::string_view name = raw.substr(0, end);
  return std::ranges::any_of(kKept, [&](std::string_view k) {
    if (k.size() != name.size()) return false;
    for (std::size_t i = 0; i < k.size(); ++i) {
      if (lower_byte(name[i]) != k[i]) return false;
    }
    return true;
  });
}

// The tag written again with its first attributes and, after them, only the
// ones kept past the cap.
std::string tag_with_capped_attributes(std::string_view s, std::size_t lt, const Tag& t) {
  std::string out(s.substr(lt, t.name_stop - lt));
  for (std::size_t i = 0; i < t.attribute_spans.size(); ++i) {
    const auto [from, to] = t.attribute_spans[i];
    const std::string_view raw = s.substr(from, to - from);
    if (i >= kHtmlAttributeCap && !attribute_kept_past_cap(raw)) continue;
    out += ' ';
    out += raw;
  }
  if (t.self_closing) out += '/';
  out += '>';
  return out;
}

// Index of the end of a raw-text element's content (the "</name" that ends it).
std::size_t raw_text_end(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t p = s.find("</", from); p != std::string_view::npos; p = s.find("</", p + 2)) {
    if (p + 2 + name.size() > s.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      same = lower_byte(s[p + 2 + k]) == name[k];
    }
    const std::size_t after = p + 2 + name.size();
    if (same && (after == s.size() || html_space(s[after]) || s[after] == '/' || s[after] == '>')) {
      return p;
    }
  }
  return s.size();
}

}  // namespace

std::optional<std::string> html_cap_nesting(std::string_view s, std::size_t cap) {
  Model model(cap);
  std::string out;
  std::size_t copied = 0;  // input before this index is settled in out
  bool changed = false;
  auto drop = [&](std::size_t from, std::size_t to) {
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(copied, from - copied));
    copied = to;
  };

  std::size_t i = 0;
  Tag tag;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    const std::size_t text_end = lt == std::string_view::npos ? s.size() : lt;
    for (std::size_t k = i; k < text_end; ++k) {
      if (!html_space(s[k])) {
        model.text();
        break;
      }
    }
    if (lt == std::string_view::npos || lt + 1 >= s.size()) break;
    const char next = s[lt + 1];
    if (next == '!') {
      std::size_t stop;
      if (s.substr(lt, 4) == "<!--") {
        if (s.substr(lt + 4, 1) == ">") stop = lt + 5;
        else if (s.substr(lt + 4, 2) == "->") stop = lt + 6;
        else {
          const std::size_t a = s.find("-->", lt + 4);
          const std::size_t b = s.find("--!>", lt + 4);
          const std::size_t e = std::min(a, b);
          if (e == std::string_view::npos) break;
          stop = e + (e == a ? 3 : 4);
        }
      } else {
        const std::size_t e = s.find('>', lt);
        if (e == std::string_view::npos) break;
        stop = e + 1;
      }
      i = stop;
      continue;
    }
    if (next == '?' || (next == '/' && (lt + 2 >= s.size() || !ascii_alpha(s[lt + 2])))) {
      const std::size_t e = s.find('>', lt);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    if (!ascii_alpha(next) && next != '/') {
      i = lt + 1;
      continue;
    }
    if (!read_tag(s, lt, tag)) break;
    i = tag.stop;
    if (tag.end) {
      if (!model.end(tag)) drop(lt, tag.stop);
      continue;
    }
    if (!model.start(tag)) {
      drop(lt, tag.stop);
      continue;
    }
    if (tag.attribute_spans.size() > kHtmlAttributeCap) {
      drop(lt, tag.stop);
      out += tag_with_capped_attributes(s, lt, tag);
    }
    if (!model.in_foreign()) {
      if (tag.name == "plaintext") break;
      if (one_of(tag.name, kRawText)) i = raw_text_end(s, i, tag.name);
    }
  }
  if (!changed) return std::nullopt;
  out.append(s.substr(copied));
  return out;
}

}  // namespace quillory
