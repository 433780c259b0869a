// One walk from a body tree to its plain text and spans.
#include "core/text/newlines.h"
#include "core/body/plain_text.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/body/html_parse.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

// Tests for empty first, because back() on an empty string is undefined.
bool ends_with(const std::string& s, char c) { return !s.empty() && s.back() == c; }

// Adds a line feed unless one is already there, so nested blocks such as a paragraph in a list
// item end in one break, not two. Empty output does get one; the final trim removes it.
void line_end(std::string& out) {
  if (!ends_with(out, '\n')) out.push_back('\n');
}

// The link's text and its href name the same thing, a trailing "/" aside.
bool same_target(std::string_view text, std::string_view href) {
  if (text == href) return true;
  if (text.size() + 1 == href.size() && href.back() == '/' && href.substr(0, text.size()) == text) return true;
  return href.size() + 1 == text.size() && text.back() == '/' && text.substr(0, href.size()) == href;
}

bool is_block_line_end(const std::string& n) {
  return n == "p" || n == "h1" || n == "h2" || n == "h3" || n == "hr" || n == "li" ||
         n == "pre" || n == "table" || n == "blockquote";
}

// Drops text-run bytes and the tails of over-long text (spans are 32-bit).
std::uint32_t offset32(std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); }

// Trims Unicode white space in place and shifts the spans onto the kept text.
void trim_and_shift(PlainText& pt) {
  const std::string_view kept = text_trim_white_space(pt.text);
  const std::size_t lead = static_cast<std::size_t>(kept.data() - pt.text.data());
  const std::size_t end = lead + kept.size();
  auto shift = [&](std::vector<Span>& spans) {
    std::vector<Span> out;
    out.reserve(spans.size());
    for (Span s : spans) {
      // Offsets are clamped to the kept range, then rebased to its start. For " \n  code\n" the
      // kept range is 4 to 8, so a span {2, 8} becomes {0, 4}.
      const std::size_t a = std::clamp<std::size_t>(s.start, lead, end) - lead;
      const std::size_t b = std::clamp<std::size_t>(s.end, lead, end) - lead;
      // A span lying wholly in trimmed white space collapses to nothing and is dropped.
      if (a < b) out.push_back(Span{offset32(a), offset32(b)});
    }
    spans = std::move(out);
  };
  shift(pt.pre_spans);
  shift(pt.code_spans);
  // The tail goes first, since `end` counts from the untrimmed start and would be wrong once the
  // lead was erased.
  pt.text.erase(end);
  pt.text.erase(0, lead);
}

// An upper bound of the plain text's length, so that a secret body's text
// is built in one buffer that never reallocates (and so never leaves a
// partial copy behind in freed memory).
std::size_t plain_text_bound(const Node& root) {
  // Only a sum is needed, so visiting order does not matter. Whatever body_plain_text can append
  // must be counted here, or the reserved buffer could grow.
  std::size_t n = 0;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (node->is_text()) {
      n += node->text.size();
      continue;
    }
    if (!node->is_element()) continue;
    if (node->is("img")) continue;
    // Three bytes cover the largest fixed addition of one element: "[x]" for an input, or " (" and
    // ")" around a link's URL. Blocks, cells and `br` add one at most.
    n += 3;  // a marker, a line end, a space
    if (node->is("a")) {
      // Counted even when the walk will leave the URL out, which keeps this an upper bound.
      if (const std::string* href = node->attribute("href")) n += href->size();
    }
    for (const Node* c : node->children) stack.push_back(c);
  }
  return n;
}

}  // namespace

PlainText body_plain_text(const Node& root) { return body_plain_text(root, false); }

// Walks depth first with an explicit stack, so a deep tree cannot exhaust the call stack. A frame
// stays on top while its children are taken in turn; once they run out, the lower half of the loop
// adds what follows the element and pops it. Spans are recorded as offsets into the untrimmed text
// and corrected at the end.
PlainText body_plain_text(const Node& root, bool secret) {
  PlainText pt;
  std::string& out = pt.text;
  if (secret) out.reserve(plain_text_bound(root));
  std::size_t pre_depth = 0, code_depth = 0;
  std::size_t pre_start = 0, code_start = 0;

  struct Frame {
    const Node* node;
    // Index of the child to visit next; equal to the child count once the element is ready to be
    // closed.
    std::size_t next;
    // These flags remember which counters this element raised, so closing it lowers exactly those.
    // A `code` inside `pre` raises nothing and must lower nothing.
    bool raised_pre = false;
    bool raised_code = false;
    const std::string* href = nullptr;  // `a` only
    std::size_t link_start = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->children.size()) {
      const Node& child = *f.node->children[f.next++];
      if (child.kind == NodeKind::text) {
        out.append(child.text);
        continue;
      }
      if (child.kind != NodeKind::element) continue;
      const std::string& n = child.name;
      // `br`, `img` and `input` are dealt with on the spot and get no frame, so children they may
      // have are not visited.
      if (n == "br") {
        out.push_back('\n');
        continue;
      }
      if (n == "img") continue;
      if (n == "input") {
        out.append(child.has_attribute("checked") ? "[x]" : "[ ]");
        continue;
      }
      Frame next{&child, 0};
      if (n == "a") {
        next.href = child.attribute("href");
        next.link_start = out.size();
      } else if (n == "pre") {
        // Only the outermost `pre` sets the start, so nested ones merge into a single span.
        if (pre_depth == 0) pre_start = out.size();
        ++pre_depth;
        next.raised_pre = true;
      } else if (n == "code" && pre_depth == 0) {
        if (code_depth == 0) code_start = out.size();
        ++code_depth;
        next.raised_code = true;
      }
      stack.push_back(next);  // invalidates f
      continue;
    }
    // After the element's children.
    if (stack.size() == 1) break;  // the root itself adds nothing
    const Node& e = *f.node;
    // Spans are closed before any line feed or URL is added below, so they cover the element's own
    // text. An element that produced no text records none.
    if (f.raised_code && --code_depth == 0 && code_start < out.size()) {
      pt.code_spans.push_back(Span{offset32(code_start), offset32(out.size())});
    }
    if (f.raised_pre && --pre_depth == 0 && pre_start < out.size()) {
      pt.pre_spans.push_back(Span{offset32(pre_start), offset32(out.size())});
    }
    if (e.name == "a") {
      if (f.href != nullptr) {
        // White space around the text and the URL is ignored for the comparison, but the URL is
        // appended as written. A link without visible text, such as one around a picture, shows no
        // URL.
        const std::string_view link_text =
            text_trim_white_space(std::string_view(out).substr(f.link_start));
        const std::string_view href = text_trim_white_space(*f.href);
        if (!link_text.empty() && !same_target(link_text, href)) {
          out.append(" (");
          out.append(*f.href);
          out.push_back(')');
        }
      }
    } else if (is_block_line_end(e.name)) {
      line_end(out);
    } else if (e.name == "tr") {
      // The last cell has left a separator behind: "a b " becomes "a b" before the line feed.
      if (ends_with(out, ' ')) out.pop_back();
      line_end(out);
    } else if (e.name == "td" || e.name == "th") {
      // A cell ending in a paragraph already ends with a line feed, so no space follows it.
      if (!ends_with(out, '\n') && !ends_with(out, ' ')) out.push_back(' ');
    }
    stack.pop_back();
  }
  trim_and_shift(pt);
  return pt;
}

std::string fragment_plain_text(std::string_view html) {
  std::unique_ptr<Document> doc = html_parse_fragment(html, /*secret=*/true);
  PlainText pt = body_plain_text(*doc->root(), /*secret=*/true);
  return std::move(pt.text);
}

std::vector<std::string> body_link_targets(std::string_view html) {
  std::unique_ptr<Document> doc = html_parse_fragment(html, /*secret=*/true);
  std::vector<std::string> targets;
  // Holds views into the document's attribute values, so the document must outlive it and stay
  // unchanged during the walk.
  std::unordered_set<std::string_view> seen;
  std::vector<const Node*> stack{doc->root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is("a")) {
      for (const Attribute& a : n->attributes) {
        // An empty href counts as a target too.
        if (a.name == "href" && seen.insert(a.value).second) targets.push_back(a.value);
      }
    }
    // Pushed last to first, so the first child is popped next and targets come out in document
    // order.
    for (std::size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i]);
  }
  return targets;
}

// Quotes stay as they are because the text lands between tags, not in an attribute value. A
// carriage return would be copied through unchanged.
std::string body_html_from_plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  out.append("<p>");
  for (char c : text) {
    switch (c) {
      case '\n': out.append("<br>"); break;
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      default: out.push_back(c);
    }
  }
  out.append("</p>");
  return out;
}

// Must stay in step with body_html_from_plain_text and the newline normalising: a changed escape
// there needs a changed count here.
std::size_t body_html_len_from_plain_text(std::string_view text) {
  // "<p>" and "</p>" take 3 + 4 bytes, even around empty text.
  std::size_t n = 7;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '\0': break;
      case '\n': n += 4; break;
      case '\r':
        n += 4;
        // Skips the line feed of a CR LF pair, so the pair counts as one "<br>".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      case '&': n += 5; break;
      case '<':
      case '>': n += 4; break;
      default: n += 1;  // each byte of a character's UTF-8 form
    }
  }
  return n;
}

Status body_html_from_plain_text_fits(std::string_view text) {
  // A result of exactly kBodyMaxBytes still fits.
  if (body_html_len_from_plain_text(text) > kBodyMaxBytes) {
    return std::unexpected(CoreError(ErrorCode::body_too_large));
  }
  return {};
}

std::string paste_text_to_body_html(std::string_view text) {
  return body_html_from_plain_text(text_normalize_newlines(text));
}

}  // namespace quillory
