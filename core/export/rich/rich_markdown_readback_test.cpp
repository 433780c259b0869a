// The Markdown export read back by two independent outside readers:
// cmark-gfm (CommonMark with GitHub's table, strikethrough, task-list and
// autolink extensions) and micromark with its GFM extension (through
// tests/e2e/markdown_reader.mjs) read each exported body, and what each read
// is set beside the note's own text and structure.
//
// Both sides become one shape text: a line per block ("P(...)", "H2(...)",
// "UL[" ... "]", "LI[x](", "Q(", "CODE{...}", "HR", "TABLE[", "ROW(a|b)")
// holding the inline content with its marks ("_(" emphasis, "*(" strong,
// "~(" struck, "[href](" links, "`code`", "IMG{src|alt}", "BR"). The note's
// side keeps what the export keeps on purpose: underline, sub- and
// superscript, colour spans and other inline elements read as their text,
// lists in table cells are not used, code blocks in cells read as inline
// code (and code there holding a "|" escaped by its own backslash as text),
// and white space collapses and leaves the edges of blocks and marks, as a
// reader's does. A link whose text is its address reads as that text on both
// sides: a reader may link a plain web address.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/body/html_parse.h"
#include "core/export/rich/rich_markdown.h"
#include "core/export/rich/rich_test_support.h"

namespace quillory {
namespace {

// ---- Inline content as a token list, normalised the way a reader sees it.

struct Inline {
  // A closing token repeats the opening string of its mark, so that inline_text can tell whether a
  // close and the open after it are the same mark; for links this compares the address too.
  enum Kind { text, open, close, atom } kind;
  std::string value;  // text; the mark's opening ("_(", "[href](") or the atom
};

// The no-break space is two bytes in UTF-8 and neither is listed here, so it stays in the text
// when white space collapses. The rules that move space out of marks look for it separately.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr std::string_view kNbsp = "\xC2\xA0";

// Collapses white space, moves it out of marks, drops empty marks and joins
// a mark closed and opened again, trims the edges and the sides of breaks.
std::string inline_text(std::vector<Inline> in) {
  // One text per run, white space collapsed.
  std::vector<Inline> t;
  // The first pass works on text tokens alone. A token made only of white space is kept as one
  // space, because it may be all that parts the marks on either side of it.
  for (Inline& i : in) {
    if (i.kind == Inline::text) {
      std::string c;
      for (char ch : i.value) {
        if (is_space(ch)) {
          // A space at the start of a token is kept even if the token before ended in one, since
          // this only looks at the new token. The join below removes the double.
          if (c.empty() || c.back() != ' ') c += ' ';
        } else {
          c += ch;
        }
      }
      if (!t.empty() && t.back().kind == Inline::text) {
        t.back().value += c;
        std::string& v = t.back().value;
        // Both parts are already collapsed, so a double space can only arise where they meet: "a "
        // and " b" give "a  b", and one erase makes it "a b".
        for (std::size_t p; (p = v.find("  ")) != std::string::npos;) v.erase(p, 1);
      } else if (!c.empty()) {
        t.push_back({Inline::text, c});
      }
    } else {
      t.push_back(std::move(i));
    }
  }
  // White space out of marks, until nothing moves. A no-break space is
  // white space to a mark, though text to a block.
  for (bool moved = true; moved;) {
    // Each rule below changes the list and then leaves the inner loop, because indices and
    // references into the list no longer hold after an insert or erase. The scan starts again at
    // the front, and it ends with a full pass in which no rule applied.
    moved = false;
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
      if (t[k].kind == Inline::open && t[k + 1].kind == Inline::text) {
        std::string& v = t[k + 1].value;
        // One space or one no-break space is taken per round, one byte or two, so a longer run
        // leaves the mark over several rounds. With nested marks the space climbs out one mark at
        // a time.
        const std::size_t n = v.starts_with(' ') ? 1 : v.starts_with(kNbsp) ? kNbsp.size() : 0;
        if (n > 0) {
          // The space is copied before the insert, which may move the tokens and leave v pointing
          // at nothing. The insert at k puts it just before the opening: open, " a", close becomes
          // " ", open, "a", close.
          const std::string space = v.substr(0, n);
          v.erase(0, n);
          t.insert(t.begin() + static_cast<std::ptrdiff_t>(k), {Inline::text, space});
          moved = true;
          break;
        }
      }
      if (t[k + 1].kind == Inline::close && t[k].kind == Inline::text) {
        std::string& v = t[k].value;
        const std::size_t n = v.ends_with(' ') ? 1 : v.ends_with(kNbsp) ? kNbsp.size() : 0;
        if (n > 0) {
          const std::string space = v.substr(v.size() - n);
          v.erase(v.size() - n);
          // Here the text is at k and the closing at k + 1, so k + 2 is the place just after the
          // mark: open, "bold ", close, "text" becomes open, "bold", close, " ", "text".
          t.insert(t.begin() + static_cast<std::ptrdiff_t>(k + 2), {Inline::text, space});
          moved = true;
          break;
        }
      }
      // Marks are pushed in nested pairs, so an opening with its closing right behind it is one
      // empty mark. A mark that held only a space gets here in steps: the space moves out, the
      // empty text left behind is erased, then the pair goes.
      if (t[k].kind == Inline::open && t[k + 1].kind == Inline::close) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(k), t.begin() + static_cast<std::ptrdiff_t>(k + 2));
        moved = true;
        break;
      }
      // "*(a)" followed by "*(b)" becomes "*(ab)", as when a colour span splits a bold run in the
      // note but the reader sees one. Two links join only if their addresses are equal.
      if (t[k].kind == Inline::close && t[k + 1].kind == Inline::open && t[k].value == t[k + 1].value) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(k), t.begin() + static_cast<std::ptrdiff_t>(k + 2));
        moved = true;
        break;
      }
      // Code next to code is one code span.
      if (t[k].kind == Inline::atom && t[k + 1].kind == Inline::atom && t[k].value.starts_with('`') &&
          t[k + 1].value.starts_with('`')) {
        // Drops the closing backtick of the first and the opening one of the second: "`ab`" and
        // "`c`" become "`abc`".
        t[k].value.pop_back();
        t[k].value += t[k + 1].value.substr(1);
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(k + 1));
        moved = true;
        break;
      }
      // Moves and erasures above can leave two texts side by side. Joining them lets the rules for
      // mark edges see the whole text; a double space made here is collapsed after the tokens are
      // written out.
      if (t[k].kind == Inline::text && t[k + 1].kind == Inline::text) {
        t[k].value += t[k + 1].value;
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(k + 1));
        moved = true;
        break;
      }
      // Reached once a text has given all its space away. The last token is not tested, as k stops
      // one short of it, but an empty text there adds nothing to the result.
      if (t[k].kind == Inline::text && t[k].value.empty()) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(k));
        moved = true;
        break;
      }
    }
  }
  std::string out;
  for (const Inline& i : t) {
    if (i.kind == Inline::close) out += ')';
    else out += i.value;
  }
  // From here on the rules work on the finished string, so they reach into code and picture
  // descriptions as well: code holding "a  b" compares as "a b". That is fair because the note and
  // the readers' output both pass through this function.
  for (std::size_t p; (p = out.find("  ")) != std::string::npos;) out.erase(p, 1);
  for (std::size_t p; (p = out.find(" BR")) != std::string::npos;) out.erase(p, 1);
  for (std::size_t p; (p = out.find("BR ")) != std::string::npos;) out.erase(p + 2, 1);
  // Edges: spaces and breaks (a break ending a block is no break to a
  // reader; a no-break space is text to it).
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view edge : {std::string_view(" "), std::string_view("BR")}) {
      if (out.starts_with(edge)) out.erase(0, edge.size()), trimmed = true;
      if (out.ends_with(edge)) out.erase(out.size() - edge.size()), trimmed = true;
    }
  }
  return out;
}

// A link's address with every %XX decoded: the export writes some characters
// of an address percent-encoded, which names the same address.
std::string href(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i < h.size(); ++i) {
    // Needs two hexadecimal digits after the "%", otherwise the sign stays as it is. Decoding is
    // done once, so "%41" gives "A" while "%2541" gives "%41". Both the note's address and the
    // reader's go through here before they are compared.
    if (h[i] == '%' && i + 2 < h.size() && std::isxdigit(static_cast<unsigned char>(h[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(h[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(h.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += h[i];
    }
  }
  return out;
}

// ---- The note's side, from its HTML.

class NoteShape {
 public:
  // Inline children standing directly in the container gather in one run and become a paragraph as
  // soon as a block or the end is met, as a reader would make of them. So "e" before a list gives
  // "P(e)" and then the list.
  std::string blocks(const Node& container) {
    std::string out;
    std::vector<Inline> run;
    auto flush = [&] {
      const std::string text = inline_text(std::move(run));
      // A vector that was moved from is left in an unspecified state; clearing it makes it ready
      // for the next run.
      run.clear();
      // Blank text gives no line, because a reader makes no paragraph of it. White space between
      // two block elements disappears the same way.
      if (!text.empty()) out += "P(" + text + ")\n";
    };
    for (const Node* c : container.children) {
      if (block(*c)) {
        // The pending run has to be written before the block, or the loose text would end up after
        // the block that follows it.
        flush();
        out += block_shape(*c);
      } else {
        inlines(*c, run);
      }
    }
    flush();
    return out;
  }

 private:
  // A name not listed here counts as inline, and its text joins the paragraph around it. List
  // items, rows and cells are left out because block_shape finds them itself inside their list or
  // table.
  static bool block(const Node& n) {
    for (std::string_view b : {"p", "div", "h1", "h2", "h3", "ul", "ol", "blockquote", "pre", "hr", "table"}) {
      if (n.is(b)) return true;
    }
    return false;
  }

  // Expects a node that block() accepts. The names are tried in turn and what is left at the end
  // is taken to be a table, so a name added to block() needs its own case here.
  std::string block_shape(const Node& n) {
    if (n.is("p") || n.is("div")) {
      std::vector<Inline> run;
      for (const Node* c : n.children) inlines(*c, run);
      const std::string text = inline_text(std::move(run));
      return text.empty() ? "" : "P(" + text + ")\n";
    }
    if (n.is("h1") || n.is("h2") || n.is("h3")) {
      // A heading is one line: its breaks become spaces.
      std::vector<Inline> run;
      // Everything inside is read as inline content.
      for (const Node* c : n.children) inlines(*c, run);
      for (Inline& i : run) {
        if (i.kind == Inline::atom && i.value == "BR") i = {Inline::text, " "};
      }
      // The level is the name without its "h", so "h2" gives "H2(...)". An empty heading still
      // gets its line, unlike an empty paragraph, and xml_blocks does the same.
      return "H" + n.name.substr(1) + "(" + inline_text(std::move(run)) + ")\n";
    }
    if (n.is("ul") || n.is("ol")) {
      std::string out;
      for (const Node* li : n.children) {
        if (!li->is("li")) continue;
        std::string check;
        // The attribute on the item wins over a checkbox inside it. With any value other than
        // "true" or "false" the check stays empty and the checkbox decides.
        const std::string* data = li->attribute("data-checked");
        if (data && *data == "true") check = "[x]";
        if (data && *data == "false") check = "[ ]";
        // The editor's to-do item: a checkbox first, then the content.
        Node copy = *li;
        // White space in front of the checkbox would hide it from the test below. The erasing
        // touches only the copy's own list of child pointers, so the parsed tree keeps its
        // children. Without a checkbox nothing is lost, as white space at the start of an item is
        // dropped anyway.
        while (!copy.children.empty() && copy.children.front()->is_text() &&
               copy.children.front()->text.find_first_not_of(" \t\n") == std::string::npos) {
          copy.children.erase(copy.children.begin());
        }
        // The checkbox is taken out once it has been read. Left in, inlines would write it a
        // second time as "[x] " at the start of the item's text.
        if (!copy.children.empty() && copy.children.front()->is("input")) {
          if (check.empty()) check = copy.children.front()->has_attribute("checked") ? "[x]" : "[ ]";
          copy.children.erase(copy.children.begin());
        }
        // The content goes through blocks(), so "<li>a</li>" and "<li><p>a</p></li>" both give
        // "P(a)" inside the item. Lists nested in the item are shaped by the same call.
        out += "LI" + check + "(\n" + blocks(copy) + ")\n";
      }
      // A list without items gives nothing, since there is no marker in the Markdown from which a
      // reader could make a list.
      return out.empty() ? "" : std::string(n.is("ul") ? "UL" : "OL") + "[\n" + out + "]\n";
    }
    if (n.is("blockquote")) {
      const std::string inner = blocks(n);
      return inner.empty() ? "" : "Q(\n" + inner + ")\n";
    }
    if (n.is("pre")) {
      std::string text = rich_export_display(n);
      // Only one line end is dropped, because a reader ends the last line of a code block with one
      // of its own; xml_blocks drops that one. "one\ntwo\n" gives "CODE{one\ntwo}", and the rest
      // of the white space is compared as it stands.
      if (text.ends_with('\n')) text.pop_back();
      return "CODE{" + text + "}\n";
    }
    if (n.is("hr")) return "HR\n";
    // A table: the first row is the header.
    std::vector<const Node*> rows;
    // Takes rows standing directly in the table as well as those one level down in its head or
    // body, in document order.
    for (const Node* c : n.children) {
      if (c->is("tr")) rows.push_back(c);
      if (c->is("thead") || c->is("tbody")) {
        for (const Node* r : c->children) {
          if (r->is("tr")) rows.push_back(r);
        }
      }
    }
    if (rows.empty()) return "";
    std::string out = "TABLE[\n";
    for (const Node* r : rows) {
      out += "ROW(";
      bool first = true;
      for (const Node* cell : r->children) {
        if (!cell->is("td") && !cell->is("th")) continue;
        if (!first) out += '|';
        first = false;
        // A cell is one line: its paragraphs and breaks become spaces.
        std::vector<Inline> run;
        for (const Node* c : cell->children) {
          if (c->is("p")) {
            // Passing true tells inlines that it is in a cell, which turns code blocks into inline
            // code and code with an escaped "|" into text. The flag is handed on through all
            // nested marks.
            for (const Node* g : c->children) inlines(*g, run, true);
            // Keeps the words of two paragraphs apart: "a" and "b" read as "a b", not "ab". After
            // the last paragraph the space is trimmed away with the edges.
            run.push_back({Inline::text, " "});
          } else {
            inlines(*c, run, true);
          }
        }
        // Done before inline_text, so that the new spaces collapse with their neighbours and leave
        // the marks like any other space.
        for (Inline& i : run) {
          if (i.kind == Inline::atom && i.value == "BR") i = {Inline::text, " "};
        }
        out += inline_text(std::move(run));
      }
      out += ")\n";
    }
    return out + "]\n";
  }

  // The same string is pushed at both ends, which is what lets inline_text match a closing with a
  // following opening.
  static void children(const Node& n, std::vector<Inline>& run, std::string_view open, bool in_cell) {
    run.push_back({Inline::open, std::string(open)});
    for (const Node* c : n.children) inlines(*c, run, in_cell);
    run.push_back({Inline::close, std::string(open)});
  }

  // An odd run of backslashes right before a "|".
  static bool escaped_pipe(std::string_view code) {
    // Each "|" is judged by the backslashes directly before it. One backslash is odd and gives
    // true; two are a pair that leaves the bar alone, so the search goes on to the next bar.
    for (std::size_t bar = code.find('|'); bar != std::string_view::npos; bar = code.find('|', bar + 1)) {
      std::size_t run = 0;
      while (run < bar && code[bar - 1 - run] == '\\') ++run;
      if (run % 2 == 1) return true;
    }
    return false;
  }

  // Turns a node into tokens in document order. Nodes that are neither text nor element add
  // nothing. An element without a case of its own falls through to the last loop and adds only
  // what its children add, which is how underline, sub- and superscript and colour spans vanish.
  static void inlines(const Node& n, std::vector<Inline>& run, bool in_cell = false) {
    if (n.is_text()) return run.push_back({Inline::text, n.text});
    if (!n.is_element()) return;
    if (n.is("strong") || n.is("b")) return children(n, run, "*(", in_cell);
    if (n.is("em") || n.is("i")) return children(n, run, "_(", in_cell);
    if (n.is("s") || n.is("strike")) return children(n, run, "~(", in_cell);
    if (n.is("br")) return run.push_back({Inline::atom, "BR"});
    if (n.is("code") || (in_cell && n.is("pre"))) {
      // Takes the plain text of everything inside, so marks within code are not tokens.
      std::string text = rich_export_display(n);
      if (n.is("pre") && text.ends_with('\n')) text.pop_back();
      for (char& c : text) {
        // A code span reads a line end as a space, so "x\n- y" is expected back as "x - y".
        if (c == '\n' || c == '\r') c = ' ';
      }
      // As text instead of an atom it takes part in collapsing, joining and trimming like the
      // words around it.
      if (in_cell && escaped_pipe(text)) return run.push_back({Inline::text, text});
      return run.push_back({Inline::atom, "`" + text + "`"});
    }
    if (n.is("img")) {
      const std::string* src = n.attribute("src");
      const std::string* alt = n.attribute("alt");
      // A missing attribute and an empty one give the same shape.
      return run.push_back({Inline::atom, "IMG{" + (src ? *src : "") + "|" + (alt ? *alt : "") + "}"});
    }
    if (n.is("input")) return run.push_back({Inline::text, n.has_attribute("checked") ? "[x] " : "[ ] "});
    // A link without an address, or with an empty one, falls through to the last loop and reads as
    // its text.
    if (n.is("a") && n.attribute("href") != nullptr && !n.attribute("href")->empty()) {
      return children(n, run, "[" + href(*n.attribute("href")) + "](", in_cell);
    }
    for (const Node* c : n.children) inlines(*c, run, in_cell);
  }
};

// ---- The reader's side, from cmark-gfm's XML.

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlNode> children;
  // An absent attribute reads as empty text, so callers can compare the value without asking first
  // whether it is there.
  [[nodiscard]] std::string attr(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return "";
  }
};

std::string xml_unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    const std::string_view ref = s.substr(i + 1, semi - i - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    // Stops on the semicolon, and the loop's own step moves past it: "&lt;b" gives "<" and then
    // "b".
    i = semi;
  }
  return out;
}

// cmark-gfm's XML: elements, attributes in double quotes, text only inside
// leaf elements.
XmlNode xml_parse(std::string_view s) {
  // A nameless node that takes the document element as its child; xml_shape starts from that
  // child.
  XmlNode root;
  std::vector<XmlNode*> stack{&root};
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) break;
    // Text belongs to the innermost open element. The white space between tags lands in the
    // containers, where the shape functions do not look for the elements they know.
    if (lt > i) stack.back()->text += xml_unescape(s.substr(i, lt - i));
    const std::size_t gt = s.find('>', lt);
    std::string_view tag = s.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    // The XML declaration and the document type have no closing tag, so putting them on the stack
    // would leave every later element one level too deep.
    if (tag.starts_with('?') || tag.starts_with('!')) continue;
    // Names are not compared: the parser counts on each closing tag matching the last element
    // opened.
    if (tag.starts_with('/')) {
      stack.pop_back();
      continue;
    }
    // An element closed in its own tag is added but never becomes the open one. Once the slash is
    // off, "softbreak /" still ends in a space, and cutting the name at the first space gives
    // "softbreak".
    const bool empty = tag.ends_with('/');
    if (empty) tag.remove_suffix(1);
    XmlNode node;
    const std::size_t name_end = std::min(tag.find(' '), tag.size());
    node.name = std::string(tag.substr(0, name_end));
    for (std::size_t a = name_end; (a = tag.find('=', a)) != std::string_view::npos;) {
      const std::size_t key_begin = tag.rfind(' ', a) + 1;
      const std::size_t value_end = tag.find('"', a + 2);
      node.attributes.emplace_back(std::string(tag.substr(key_begin, a - key_begin)),
                                   xml_unescape(tag.substr(a + 2, value_end - a - 2)));
      a = value_end;
    }
    stack.back()->children.push_back(std::move(node));
    // The stack points into the children lists. Adding a child may move its siblings in memory,
    // but a child is only added to the innermost open element, whose earlier children are closed
    // and off the stack, so no pointer still in use goes stale.
    if (!empty) stack.push_back(&stack.back()->children.back());
  }
  return root;
}

// The counterpart of NoteShape::inlines. Both must write the same tokens for the same content, so
// a change to the spelling of a mark or atom has to be made in both.
void xml_inlines(const XmlNode& n, std::vector<Inline>& run) {
  auto wrap = [&](std::string open) {
    run.push_back({Inline::open, open});
    for (const XmlNode& c : n.children) xml_inlines(c, run);
    run.push_back({Inline::close, open});
  };
  if (n.name == "text") return run.push_back({Inline::text, n.text});
  // A line end in the Markdown that is no hard break counts as white space, just as a line end
  // inside the note's text does.
  if (n.name == "softbreak") return run.push_back({Inline::text, " "});
  if (n.name == "linebreak") return run.push_back({Inline::atom, "BR"});
  if (n.name == "code") return run.push_back({Inline::atom, "`" + n.text + "`"});
  if (n.name == "emph") return wrap("_(");
  if (n.name == "strong") return wrap("*(");
  if (n.name == "strikethrough") return wrap("~(");
  if (n.name == "link") return wrap("[" + href(n.attr("destination")) + "](");
  if (n.name == "image") {
    std::vector<Inline> alt;
    for (const XmlNode& c : n.children) xml_inlines(c, alt);
    std::string text;
    // Only the text of the description is kept, because the note's alt attribute is plain text.
    // Marks a reader finds in it are dropped here, but the characters it used up as markers are
    // then missing and the comparison shows it.
    for (const Inline& a : alt) text += a.kind == Inline::text ? a.value : "";
    return run.push_back({Inline::atom, "IMG{" + n.attr("destination") + "|" + text + "}"});
  }
  // Any other element, raw HTML among them, gets a token that NoteShape has no case for, so markup
  // that leaks through the export shows up as a difference and is not passed over.
  run.push_back({Inline::atom, "HTML{" + n.name + ":" + n.text + "}"});
}

// The counterpart of NoteShape::blocks for a reader's tree, with the same spelling of each line.
// It calls itself for list items and quotes.
std::string xml_blocks(const XmlNode& container) {
  std::string out;
  for (const XmlNode& n : container.children) {
    auto inline_of = [&] {
      std::vector<Inline> run;
      for (const XmlNode& c : n.children) xml_inlines(c, run);
      return inline_text(std::move(run));
    };
    if (n.name == "paragraph") {
      const std::string text = inline_of();
      if (!text.empty()) out += "P(" + text + ")\n";
    } else if (n.name == "heading") {
      out += "H" + n.attr("level") + "(" + inline_of() + ")\n";
    } else if (n.name == "list") {
      out += std::string(n.attr("type") == "ordered" ? "OL" : "UL") + "[\n";
      for (const XmlNode& item : n.children) {
        // cmark-gfm gives a to-do item a name of its own, and the name alone tells it from a plain
        // item; the attribute then tells whether it is done.
        const std::string check = item.name == "tasklist" ? (item.attr("completed") == "true" ? "[x]" : "[ ]") : "";
        out += "LI" + check + "(\n" + xml_blocks(item) + ")\n";
      }
      out += "]\n";
    } else if (n.name == "block_quote") {
      out += "Q(\n" + xml_blocks(n) + ")\n";
    } else if (n.name == "code_block") {
      std::string text = n.text;
      if (text.ends_with('\n')) text.pop_back();
      out += "CODE{" + text + "}\n";
    } else if (n.name == "thematic_break") {
      out += "HR\n";
    } else if (n.name == "table") {
      out += "TABLE[\n";
      for (const XmlNode& row : n.children) {
        out += "ROW(";
        // The bar goes between cells, so an empty cell still counts: three cells with an empty
        // middle give "ROW(a||c)". A cell split in two by an unescaped "|" therefore changes the
        // line.
        for (std::size_t k = 0; k < row.children.size(); ++k) {
          if (k > 0) out += '|';
          std::vector<Inline> run;
          for (const XmlNode& c : row.children[k].children) xml_inlines(c, run);
          out += inline_text(std::move(run));
        }
        out += ")\n";
      }
      out += "]\n";
    } else {
      out += "BLOCK{" + n.name + ":" + n.text + "}\n";
    }
  }
  return out;
}

std::string note_shape(const std::string& html) {
  const auto doc = html_parse_fragment(html);
  return NoteShape().blocks(*doc->root());
}

std::filesystem::path temporary_file(std::string_view text) {
  // Several threads write files at once, and test processes may share the directory. The counter
  // keeps the names apart within a process, the process number between processes.
  static std::atomic<int> counter{0};
  const auto path = std::filesystem::temp_directory_path() /
                    ("quillory-readback-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".md");
  // The stream is a temporary that is closed at the end of this statement, so the whole text is in
  // the file before the path reaches a reader. The caller removes the file.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string xml_shape(const std::string& xml) {
  const XmlNode root = xml_parse(xml);
  // The wording for a missing document, like the one for a reader that failed, is no line a shape
  // can hold, so it differs even from the shape of an empty note.
  return root.children.empty() ? "no document" : xml_blocks(root.children.front());
}

constexpr std::string_view kCmark = "cmark-gfm -e table -e strikethrough -e tasklist -e autolink";

std::string markdown_shape(const std::string& markdown) {
  const auto path = temporary_file(markdown);
  const std::string xml = rich_test::run(std::string(kCmark) + " -t xml '" + path.string() + "'");
  std::filesystem::remove(path);
  return xml.empty() ? "cmark-gfm failed" : xml_shape(xml);
}

// A reader links an address standing alone in text, and cmark-gfm an
// e-mail address however it is escaped (it finds them after escapes are
// resolved): "[mailto:a@b.c](a@b.c)" and "[http://www.x.y](www.x.y)" in
// either shape read as the address itself.
std::string without_address_links(const std::string& shape) {
  static const std::regex kAddress(R"(\[(?:mailto:|http://)([^\]\[()]*)\]\(\1\))");
  return std::regex_replace(shape, kAddress, "$1");
}

// A link whose text is its own address reads as the text: a plain web
// address may be linked by a reader, or not.
std::string without_self_links(const std::string& shape) {
  static const std::regex kSelf(R"(\[([^\]\[()]*)\]\(\1\))");
  return std::regex_replace(shape, kSelf, "$1");
}

// micromark's readings of many texts at once: the shape of its syntax tree
// and, when asked for, its HTML with raw HTML passed through.
struct Reading {
  std::string shape;
  std::string html;  // micromark's, then markdown-it's and marked's, each after 0x1F
};

std::vector<Reading> micromark_readings(const std::vector<std::string>& markdowns, bool html = false) {
  constexpr char kSeparator = '\x1e';
  std::string input;
  // A separator follows every text, the last one too, and the reader's output is cut by the same
  // character.
  for (const std::string& m : markdowns) input += m + kSeparator;
  const auto path = temporary_file(input);
  const std::string out = rich_test::run("node '" QUILLORY_TEST_MARKDOWN_READER "' " + std::string(html ? "html" : "") +
                                         " < '" + path.string() + "'");
  std::filesystem::remove(path);
  std::vector<Reading> readings;
  std::size_t at = 0;
  for (std::size_t i = 0; i < markdowns.size(); ++i) {
    const std::size_t xml_end = out.find(kSeparator, at);
    // Each text yields two fields, the tree and then the HTML, each ended by a separator. The
    // second search starts behind the first separator.
    const std::size_t html_end = xml_end == std::string::npos ? xml_end : out.find(kSeparator, xml_end + 1);
    if (html_end == std::string::npos) {
      // An entry is added even on failure, so that readings stay in step with the texts by index.
      // The position does not move, so all texts after this one fail as well, and none is paired
      // with another's output.
      readings.push_back({"micromark failed", ""});
      continue;
    }
    readings.push_back({xml_shape(out.substr(at, xml_end - at)), out.substr(xml_end + 1, html_end - xml_end - 1)});
    at = html_end + 1;
  }
  return readings;
}

// ---- The cases found, and a corpus of the editor's own shapes.

struct SampleBody {
  std::string name;
  std::string html;
};

const std::vector<SampleBody> kFound = {
    {"tilde_fence", "<p>Shopping list<br>~~~~<br>milk</p>"},
    {"tilde_fence_paragraph", "<p>~~~</p><p>after</p>"},
    {"tildes_not_struck", "<p>~~not struck~~ and ~one~</p>"},
    {"emphasis_inside_word", "<p>un<em>believ</em>able</p>"},
    {"strong_with_trailing_space", "<p><strong>bold </strong>text</p>"},
    {"strong_with_leading_space", "<p>a<strong> bold</strong></p>"},
    {"emphasis_ending_in_point", "<p><em>foo.</em>bar</p>"},
    {"emphasis_starting_with_point", "<p>foo<em>.bar</em></p>"},
    {"strong_inside_word_around_emphasis", "<p>un<strong><em>believ</em></strong>able</p>"},
    {"bang_before_link", "<p>Wow!<a href=\"u\">link</a></p>"},
    {"pipe_in_code_in_cell", "<table><tr><th>h</th></tr><tr><td><code>a|b</code></td></tr></table>"},
    {"pipe_in_link_in_cell", "<table><tr><th><a href=\"a|b\">x</a></th></tr></table>"},
    {"reference_in_href", "<p><a href=\"http://x/?a=1&amp;copy;=2\">c</a></p>"},
    {"backslash_in_href", "<p><a href=\"http://x/a\\b\">c</a></p>"},
    {"adjacent_lists", "<ul><li>a</li></ul><ul><li>b</li></ul>"},
    {"adjacent_ordered_lists", "<ol><li>a</li></ol><p></p><ol><li>b</li></ol>"},
    {"three_adjacent_lists", "<ul><li>a</li></ul><ul><li>b</li></ul><ul><li>c</li></ul>"},
    {"empty_strong", "<p><strong></strong></p>"},
    {"hash_item", "<ul><li># hash</li></ul>"},
    {"item_second_line_specials", "<ul><li>a<br>- b<br># c<br>1. d</li></ul>"},
    {"quote_hash", "<blockquote># not a heading</blockquote>"},
    {"code_with_line_break", "<p>a <code>x\n- y</code> b</p>"},
    {"code_block_ending_in_line_break", "<pre>one\ntwo\n</pre>"},
    {"mark_after_earlier_paragraph", "<p><strong>Todo</strong></p><p>Buy milk<strong> today</strong></p>"},
    {"code_after_earlier_paragraph", "<p><code>ab</code></p><p>xxxxxx<code>c</code></p>"},
    {"struck_tilde", "<p><s> ~ </s></p><p>a<s> ~ </s>b</p>"},
    {"autolink_text", "<p>https://x.y/&lt;b&gt; www.x.y/&amp;a a@b.co&lt;i&gt; HTTP://x.y</p>"},
    {"picture_then_paragraph", "<img src=\"attachments/0a1b2c\" alt=\"\"><p>d</p>"},
    {"symbols_at_mark_edges",
     "<p><strong>\xC2\xA9</strong>x \xE2\x82\xAC<em>!</em> a<em>\xF0\x9F\x98\x80</em>b <s>\xC2\xB0</s>C</p>"},
    {"same_marks_split_by_colour",
     "<p><strong><em>a</em></strong><span class=\"tc-red\"><strong><em>b</em></strong></span> "
     "<strong>c</strong><span class=\"hl-yellow\"><strong>*d</strong></span> "
     "<strong><em>e</em></strong><span class=\"tc-blue\"><strong>f</strong></span></p>"},
    {"two_breaks", "<p>a<br><br>b</p><ul><li>c<br><br>d</li></ul>"},
    {"no_break_spaces_at_edges", "<p>&nbsp;a&nbsp;</p><ul><li>&nbsp;b</li></ul><h3>&nbsp;c</h3>"},
    {"heading_breaks", "<h1>a<br>b</h1><h2>c<br>- d<br>===</h2><h3>e<br>f</h3>"},
    {"code_block_in_cell", "<table><tr><th>h</th><th>i</th></tr><tr><td><pre><code>a|&lt;img src=x "
                           "onerror=alert(1)&gt;</code></pre></td><td><p>z</p></td></tr></table>"},
    {"code_block_lines_in_cell", "<table><tr><th><pre>a\n``b|\n</pre></th><th>z</th></tr></table>"},
    {"escaped_pipe_in_code_in_cell", "<table><tr><th>h</th><th>i</th></tr><tr><td><code>a\\|&lt;img "
                                     "src=x&gt; \\\\|</code></td><td>z</td></tr></table>"},
    {"break_on_empty_line_at_paragraph_end",
     "<p>a<br><br></p><p>b</p><ul><li>c<br><br></li></ul><h1>d<br><br> </h1>e<br><br><ul><li>f</li></ul>"},
    {"address_before_point_or_hyphen", "<p>a@.c a@-b.c a.b@_c.d x@.</p>"},
    {"web_addresses", "<p>see https://x.y/a?b=1#c, or https://x.y. <strong>https://x.y</strong> https://x.y "
                      "<em>b</em></p><ul><li>http://x.y/a-b:c+d!</li></ul>"},
    {"only_tilde", "<p>~5 min</p>"},
    {"only_tilde_inside", "<p>about 3~4</p>"},
    {"only_tilde_beside_marks", "<p><s>a</s>~ and x</p>"},
    {"only_tilde_opening_a_mark", "<p>a <s>~b</s></p>"},
    {"only_tilde_after_emphasis", "<blockquote><p><em>***</em>~x_y</p></blockquote>"},
    {"only_tilde_in_strong", "<p><strong>~ <em>_not_</em></strong>;</p>"},
    {"addresses_standing_alone", "<p>mail a.b+c@x-y.co, www.x.co/a?b=1 or x@y.z.</p><ul><li>www.x.y</li></ul>"},
    {"addresses_beside_markup", "<p>www.x.y&lt;b&gt; (www.x.y) a@b.co&lt;i&gt; x@y.z_ www.x.y/*a* www.x.y_</p>"},
};

// Small building blocks, mixed by a seeded generator: the same corpus every
// run. The whole schema adds the editor's other shapes: nested marks, colour
// spans splitting a run, symbols at mark edges, pictures as blocks, and
// addresses beside "<", ">" and "&".
class Corpus {
 public:
  // The lists of known disagreements name bodies by number, so they hold only for this seed and
  // this order of draws. A word, a case or a draw added anywhere below changes the bodies after
  // it, and the lists have to be made again.
  Corpus() = default;
  explicit Corpus(std::string_view prefix) : prefix_(prefix), schema_(true), rng_(20261217) {}

  std::vector<SampleBody> make(std::size_t count) {
    std::vector<SampleBody> out;
    for (std::size_t i = 0; i < count; ++i) {
      std::string html;
      const int blocks = 1 + static_cast<int>(next(3));
      for (int b = 0; b < blocks; ++b) html += block();
      out.push_back({prefix_ + std::to_string(i), html});
    }
    return out;
  }

 private:
  // Gives a number from 0 to n - 1. n must be at least 1, as n - 1 would wrap round at zero; for
  // pick this means a list that is not empty.
  std::size_t next(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[next(v.size())];
  }

  std::string word() {
    static const std::vector<std::string> kSchemaWords = {
        "\xC2\xA9", "\xE2\x82\xAC" "5", "20\xC2\xB0", "\xE2\x86\x92", "\xF0\x9F\x8E\x89", "a@b.co", "www.x.y",
        "https://x.y/&lt;b&gt;", "&lt;a@b.co&gt;", "www.x.y&amp;z", "http://x.y&gt;", "x.y@z.co&lt;", "~~~~", "````",
        "&nbsp;", "a&nbsp;b"};
    // Without the schema the test stops before next() is called, so the plain corpus makes no
    // extra draw and its bodies do not depend on the schema's words. The words are HTML, so "&lt;"
    // stands for a "<" in the note's text.
    if (schema_ && next(3) == 0) return pick(kSchemaWords);
    static const std::vector<std::string> kWords = {
        "milk", "déjà", "naïve", "x_y", "snake_case", "a*b", "C++", "1.", "2)", "-", "+", "#", ">", "=", "~", "~~",
        "~~~", "```", "`", "\\", "\\*", "[x]", "[link]", "![a](b)", "&amp;copy;", "&amp;#35;", "&amp;", "&lt;div&gt;",
        "&lt;!--", "|", "a|b", "_", "__", "*", "**", "!", "(", ")", "[", "]", "{", "}", "^", "$", "%", "\"", "'",
        ":", ";", "?", "@", "50%", "ünï", "日本語", "😀", "end.", "wow!", "---", "***", "===", "1986.", "a_b_c",
        "http://x.y", "&amp;#xAf;", "__init__", "*not*", "_not_", "~~no~~"};
    return pick(kWords);
  }

  std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += word();
    }
    return out;
  }

  // Marks at word edges and inside words, links, code and pictures.
  std::string inline_run() {
    std::string out;
    const std::size_t parts = 1 + next(4);
    for (std::size_t p = 0; p < parts; ++p) {
      // One time in three the parts touch, which puts a closing mark, code or a link directly
      // against the next one.
      if (p > 0 && next(3) != 0) out += ' ';
      // The plain corpus draws 0 to 11, the schema 0 to 17. There is no case 11, so plain words
      // come up once in twelve or once in eighteen.
      switch (next(schema_ ? 18 : 12)) {
        case 0: out += "<strong>" + words(1 + next(2)) + "</strong>"; break;
        case 1: out += "<em>" + words(1 + next(2)) + "</em>"; break;
        case 2: out += "<s>" + word() + "</s>"; break;
        case 3: out += word() + "<em>" + word() + "</em>" + word(); break;
        case 4: out += word() + "<strong>" + word() + " </strong>" + word(); break;
        case 5: out += "<a href=\"" + pick(kHrefs) + "\">" + words(1 + next(2)) + "</a>"; break;
        case 6: out += "<code>" + pick(kCode) + "</code>"; break;
        case 7: out += "<img src=\"" + pick(kPictures) + "\" alt=\"" + word() + "\">"; break;
        case 8: out += "<u>" + word() + "</u><sub>" + word() + "</sub><sup>" + word() + "</sup>"; break;
        case 9: out += word() + "<br>" + word(); break;
        case 10: out += "<strong><em>" + word() + "</em></strong>"; break;
        case 12: out += "<strong>" + word() + " <em>" + word() + "</em></strong>" + word(); break;
        case 13: out += "<em><s>" + word() + "</s> " + word() + "</em>"; break;
        case 14: {
          // A colour span across a run of marks: the run is split in two.
          static const std::vector<std::string> kRuns = {"<strong>", "<em>", "<s>", "<strong><em>"};
          const std::string open = pick(kRuns);
          std::string close;
          // Walks the opening tags from the last to the first. For "<strong><em>", "at" starts at
          // 12, the "<" at 8 gives "</em>", then "at" is 8 and the "<" at 0 gives "</strong>", so
          // the closings come out properly nested.
          for (std::size_t at = open.size(); at > 0;) {
            const std::size_t lt = open.rfind('<', at - 1);
            close += "</" + open.substr(lt + 1, at - lt - 1);
            at = lt;
          }
          // The two runs touch and carry the same marks. Both are expected back as one run, since
          // the span leaves no trace in the shape and inline_text joins the marks.
          out += open + word() + close + "<span class=\"" + pick(kColours) + "\">" + open + word() + close + "</span>";
          break;
        }
        case 15: out += word() + "<strong>" + pick(kSymbols) + "</strong>" + word(); break;
        case 16: out += "<em>" + pick(kSymbols) + word() + "</em>" + pick(kSymbols); break;
        case 17: out += word() + "<br><br>" + word(); break;
        default: out += words(1 + next(3)); break;
      }
    }
    return out;
  }

  std::string item() { return next(2) == 0 ? "<li><p>" + inline_run() + "</p></li>" : "<li>" + inline_run() + "</li>"; }

  std::string block() {
    // As in word(), the plain corpus makes no draw here.
    if (schema_ && next(8) == 0) {
      // A picture block, then text or a paragraph right after it.
      return "<img src=\"" + pick(kPictures) + "\" alt=\"" + word() + "\">" +
             (next(2) == 0 ? "<p>" + inline_run() + "</p>" : inline_run());
    }
    // Cases 0 to 6 are one block each; 7, 8 and 9 fall to the default, so three blocks in ten are
    // paragraphs.
    switch (next(10)) {
      case 0: {
        const std::string h = "h" + std::to_string(1 + next(3));
        return "<" + h + ">" + inline_run() + "</" + h + ">";
      }
      case 1: {
        std::string l = next(2) == 0 ? "<ul>" : "<ol>";
        // Noted now, because l grows below and could no longer be compared with its opening tag
        // when the closing one is chosen.
        const bool ul = l == "<ul>";
        for (std::size_t i = 0, n = 1 + next(3); i < n; ++i) {
          if (next(3) == 0) {
            l += "<li><p>" + inline_run() + "</p><ul>" + item() + item() + "</ul></li>";
          } else {
            l += item();
          }
        }
        return l + (ul ? "</ul>" : "</ol>");
      }
      case 2: {
        std::string l = "<ul>";
        for (std::size_t i = 0, n = 1 + next(3); i < n; ++i) {
          // The space between the checkbox and the paragraph is on purpose part of the shape
          // tested: it stays in the item after the checkbox has been taken out and must not become
          // a paragraph.
          l += std::string("<li><input type=\"checkbox\"") + (next(2) == 0 ? " checked" : "") + "> <p>" +
               inline_run() + "</p></li>";
        }
        return l + "</ul>";
      }
      case 3: {
        std::string t = "<table><tbody>";
        // Chosen once for the whole table, so all rows have the same number of cells and the
        // comparison is not upset by cells a reader would add or drop.
        const std::size_t cols = 1 + next(3);
        for (std::size_t r = 0, rows = 1 + next(3); r < rows; ++r) {
          t += "<tr>";
          for (std::size_t c = 0; c < cols; ++c) t += (r == 0 ? "<th><p>" : "<td><p>") + inline_run() + "</p>" + (r == 0 ? "</th>" : "</td>");
          t += "</tr>";
        }
        return t + "</tbody></table>";
      }
      case 4: return "<pre><code>" + pick(kCode) + (next(2) == 0 ? "\n" : "") + "</code></pre>";
      case 5: return "<blockquote><p>" + inline_run() + "</p></blockquote>";
      case 6: return "<hr>";
      default: {
        // Specials at line starts and inside words.
        std::string p = "<p>" + word() + inline_run();
        if (next(2) == 0) p += "<br>" + word() + " " + inline_run();
        return p + "</p>";
      }
    }
  }

  const std::vector<std::string> kHrefs = {
      "https://x.y/a b(c)", "https://x.y/?q=a&amp;b=c", "https://x.y/&amp;copy;", "https://x.y/a\\b",
      "https://x.y/a_b*c", "https://x.y/[1]", "https://x.y/&lt;t&gt;", "mailto:a@b.c", "https://x.y/%41",
      "https://x.y/\"q\"", "https://x.y/a|b", "https://x.y/~u", "https://x.y/é"};
  const std::vector<std::string> kCode = {"a`b", "``", "x ``` y", "a|b", "*not*", "- item", "# h", "\\", "a  b",
                                          "&amp;copy;", "&lt;b&gt;", "~~~", "line\nbreak"};
  const std::vector<std::string> kPictures = {"data:image/png;base64,iVBORw0KGgo=", "attachments/0a1b2c"};
  const std::vector<std::string> kColours = {"tc-red", "tc-blue", "hl-yellow", "hl-pink"};
  const std::vector<std::string> kSymbols = {"\xC2\xA9", "\xE2\x82\xAC", "\xC2\xB0", "\xE2\x86\x92",
                                             "\xF0\x9F\x98\x80", "$", "+"};
  std::string prefix_ = "corpus_";
  bool schema_ = false;
  std::mt19937 rng_{20261216};
};

// A body agrees when its export reads back as the note's own shape in both
// readers. cmark-gfm runs once per body, on a few threads; micromark once
// for all of them.
std::vector<std::string> disagreeing(const std::vector<SampleBody>& bodies) {
  std::vector<std::string> markdowns;
  // spans is false, so colours do not appear as inline HTML, which xml_inlines would report as an
  // unknown element.
  for (const SampleBody& b : bodies) markdowns.push_back(rich_export_body(b.html, false, false));
  const std::vector<Reading> micromark = micromark_readings(markdowns);
  // Has its full size before the threads start. Each thread writes only to the slots of its own
  // bodies, so no lock is needed.
  std::vector<std::string> found(bodies.size());
  auto check = [&](std::size_t first, std::size_t step) {
    // The bodies are dealt out in turn: with a step of 4, the thread starting at 1 takes 1, 5, 9
    // and so on.
    for (std::size_t i = first; i < bodies.size(); i += step) {
      const SampleBody& b = bodies[i];
      // Self links are taken out here and address links only in the comparison, so the report
      // shows the note's shape with its "mailto:" links still in place.
      const std::string want = without_self_links(note_shape(b.html));
      const std::string cmark = without_self_links(markdown_shape(markdowns[i]));
      std::string report;
      if (without_address_links(want) != without_address_links(cmark)) report += "  read by cmark-gfm:\n" + cmark;
      if (without_address_links(want) != without_address_links(without_self_links(micromark[i].shape))) {
        report += "  read by micromark:\n" + micromark[i].shape;
      }
      if (!report.empty()) {
        found[i] = b.name + "\n  html: " + b.html + "\n  markdown: " + markdowns[i] + "\n  note:\n" + want + report;
      }
    }
  };
  constexpr std::size_t kThreads = 4;
  std::vector<std::future<void>> running;
  for (std::size_t t = 0; t < kThreads; ++t) running.push_back(std::async(std::launch::async, check, t, kThreads));
  // The threads use this function's variables by reference, so all of them must have finished
  // before found is read. get() also passes on an exception thrown in a thread.
  for (auto& r : running) r.get();
  std::vector<std::string> out;
  for (std::string& f : found) {
    // Keeps the order of the bodies whichever thread finished first; expect_left relies on it.
    if (!f.empty()) out.push_back(std::move(f));
  }
  return out;
}

TEST(RichMarkdownReadback, FoundCasesReadBackAsTheNoteSays) {
  for (const std::string& d : disagreeing(kFound)) ADD_FAILURE() << d;
}

// Bodies of the corpora that no Markdown form can carry whole to cmark-gfm
// (micromark reads every body as the note says): a span whose edge is
// punctuation beside a "~~" span. cmark-gfm takes that "~" as a letter, so
// the emphasis mark between them neither opens nor closes, and no character
// may stand between the two marks.
const std::vector<std::string> kLeft = {"corpus_35", "corpus_98", "corpus_112", "corpus_164", "corpus_232"};
const std::vector<std::string> kSchemaLeft = {"schema_4", "schema_64", "schema_117", "schema_162"};

// Only the bodies listed disagree, and each of them does.
void expect_left(const std::vector<SampleBody>& corpus, const std::vector<std::string>& left) {
  const auto bad = disagreeing(corpus);
  std::printf("%zu of %zu bodies read back as the notes say\n", corpus.size() - bad.size(), corpus.size());
  std::vector<std::string> names;
  for (const std::string& d : bad) {
    // The report begins with the name on a line of its own, so the name must not hold a line
    // break.
    names.push_back(d.substr(0, d.find('\n')));
    // A body that is not listed is reported in full, with its Markdown and both shapes. The
    // comparison of names below would only show that the lists differ.
    if (std::find(left.begin(), left.end(), names.back()) == left.end()) ADD_FAILURE() << d;
  }
  // Compares order as well as content, so the names must be listed in the order the corpus makes
  // them.
  EXPECT_EQ(names, left);
}

TEST(RichMarkdownReadback, CorpusReadsBackAsTheNotesSay) { expect_left(Corpus().make(300), kLeft); }

TEST(RichMarkdownReadback, SchemaCorpusReadsBackAsTheNotesSay) {
  expect_left(Corpus("schema_").make(200), kSchemaLeft);
}

// A stack's notes joined as the export joins them: no note may swallow the
// separators after it.
TEST(RichMarkdownReadback, JoinedNotesKeepTheirSeparators) {
  // Bodies known to disagree on their own are left out, so that a failure here comes from the
  // joining.
  std::vector<SampleBody> corpus;
  for (const SampleBody& b : Corpus().make(300)) {
    if (std::find(kLeft.begin(), kLeft.end(), b.name) == kLeft.end()) corpus.push_back(b);
  }
  for (const SampleBody& b : Corpus("schema_").make(200)) {
    if (std::find(kSchemaLeft.begin(), kSchemaLeft.end(), b.name) == kSchemaLeft.end()) corpus.push_back(b);
  }
  std::string markdown, want;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    // The blank line before the dashes matters: directly under a line of text, "---" would turn
    // that text into a heading. Each separator must come back as one "HR".
    if (i > 0) markdown += "\n\n---\n\n", want += "HR\n";
    markdown += rich_export_body(corpus[i].html, false, false);
    want += note_shape(corpus[i].html);
  }
  // The first of the found cases holds a line of tildes. If it opened a code fence, that fence
  // would run to the end and take in the last separator and "last", so both are expected after it.
  markdown += "\n\n---\n\n" + rich_export_body(kFound.front().html, false, false) + "\n\n---\n\nlast";
  want += "HR\n" + note_shape(kFound.front().html) + "HR\nP(last)\n";
  want = without_self_links(want);
  EXPECT_EQ(without_address_links(without_self_links(markdown_shape(markdown))), without_address_links(want));
  EXPECT_EQ(without_address_links(without_self_links(micromark_readings({markdown}).front().shape)),
            without_address_links(want));
}

// Text that holds markup as text: no reader that passes HTML through may
// find an element the note did not have, wherever an autolink ends, and
// every table keeps the note's cells, code in them included.
TEST(RichMarkdownReadback, MarkupInTextStaysText) {
  const std::vector<std::string> bodies = {
      "<p>https://example.com/&lt;img src=x onerror=alert(1)&gt;</p>",
      "<p>www.example.com&lt;img src=x onerror=alert(1)&gt;</p>",
      "<p>a@b.co&lt;script&gt;alert(1)&lt;/script&gt;</p>",
      "<p>http://x.y\\&lt;iframe src=x&gt;</p>",
      "<p><strong>https://x.y/</strong>&lt;svg onload=alert(1)&gt;</p>",
      "<ul><li><a href=\"https://x.y\">https://x.y</a>&lt;img src=x&gt;</li></ul>",
      "<table><tr><td>mailto:a@b.co&lt;b&gt;</td></tr></table>",
      "<table><tr><th>h</th><th>i</th></tr><tr><td><pre><code>a|&lt;img src=x onerror=alert(1)&gt;</code></pre>"
      "</td><td><p>z</p></td></tr></table>",
      "<table><tr><th>h</th><th>i</th></tr><tr><td><ul><li><pre><code>a|&lt;img src=x onerror=alert(1)&gt;"
      "</code></pre></li></ul></td><td><p>z</p></td></tr></table>",
      "<table><tr><th>h</th><th>i</th></tr><tr><td><code>a\\|&lt;img src=x onerror=alert(1)&gt;</code></td>"
      "<td><p>z</p></td></tr></table>",
  };
  std::vector<std::string> markdowns;
  for (const std::string& b : bodies) markdowns.push_back(rich_export_body(b, false, false));
  const std::vector<Reading> micromark = micromark_readings(markdowns, true);
  // Every element a reader wrote: the note's own structure and nothing else.
  static const std::regex kTag(R"(<([a-zA-Z][a-zA-Z0-9]*))");
  const std::vector<std::string> allowed = {"p",     "strong", "a",  "ul", "li", "table", "thead",
                                            "tbody", "tr",     "th", "td", "code"};
  auto cells = [](std::string_view html) {
    std::size_t n = 0;
    for (std::string_view tag : {"<td", "<th"}) {
      for (std::size_t at = html.find(tag); at != std::string_view::npos; at = html.find(tag, at + 1)) {
        // The character after the name must end it, or "<thead" would be counted as a "<th". The
        // same count is used on the note's HTML and on what the readers wrote.
        n += at + 3 < html.size() && (html[at + 3] == '>' || html[at + 3] == ' ') ? 1 : 0;
      }
    }
    return n;
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto path = temporary_file(markdowns[i]);
    // By default cmark-gfm leaves raw HTML out of its output, which would hide an element that got
    // through. This option passes it on, so the test below can find it.
    std::vector<std::string> readings = {rich_test::run(std::string(kCmark) + " --unsafe '" + path.string() + "'")};
    std::filesystem::remove(path);
    // Cuts the field at each 0x1F; the piece after the last one ends the loop. Three pieces and
    // cmark-gfm's reading make the four expected below, so a reader that gave no output is
    // noticed.
    for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
      to = micromark[i].html.find('\x1f', from);
      readings.push_back(micromark[i].html.substr(from, to == std::string::npos ? to : to - from));
    }
    EXPECT_EQ(readings.size(), 4u);
    for (const std::string& html : readings) {
      EXPECT_FALSE(html.empty()) << bodies[i];
      const std::string context = bodies[i] + "\n  markdown: " + markdowns[i] + "\n  read: " + html;
      for (std::sregex_iterator it(html.begin(), html.end(), kTag), end; it != end; ++it) {
        // Only opening tags are matched, since a letter must follow the "<". Text that was kept as
        // text appears as "&lt;img" and does not match.
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), (*it)[1].str()), allowed.end()) << context;
      }
      EXPECT_EQ(cells(html), cells(bodies[i])) << context;
    }
  }
}

}  // namespace
}  // namespace quillory
