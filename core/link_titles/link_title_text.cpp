// Title extraction and clean-up.
#include "core/link_titles/link_title_text.h"

#include <vector>

#include <gumbo.h>

#include "core/body/nesting_guard.h"
#include "core/detection/unicode_scan.h"
#include "core/text/utf8_encode.h"

namespace quillory {

namespace {

// Turns a page's HTML into a short clean title and cuts the domain out of a link. link_title_parse
// refuses oversized pages, lets GumboDoc parse the rest, walks the tree to the first title element
// and passes its text through link_title_normalize. The two URL functions are plain string
// searches that never touch the parser. Nothing is kept between calls.
bool dropped(char32_t cp) {
  const bool control = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
  // These controls survive the drop so that they can separate words: "a\nb" becomes "a b", while a
  // zero-width space between the letters gives "ab".
  const bool white_control = cp == 0x09 || cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x85;
  if (control && !white_control) return true;
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
         cp == 0xFEFF;
}

// The page is hostile: the parser's error list would grow with the square of
// an unclosed nesting's depth, and its scope checks walk the whole stack of
// open elements, so the errors are turned off and the nesting is bounded
// before the parser sees the text.
GumboOptions page_options() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}

// Owns one parse. Tag pieces in the tree point into the parsed text, so the capped copy lives here
// beside the tree, and an uncapped text must outlive this object. Copying is off because two
// owners would destroy the same output.
struct GumboDoc {
  GumboOptions options = page_options();
  std::optional<std::string> capped;
  GumboOutput* out = nullptr;
  explicit GumboDoc(std::string_view text) : capped(html_cap_nesting(text)) {
    if (capped) text = *capped;
    out = gumbo_parse_with_options(&options, text.data(), text.size());
  }
  ~GumboDoc() {
    if (out) gumbo_destroy_output(&options, out);
  }
  GumboDoc(const GumboDoc&) = delete;
  GumboDoc& operator=(const GumboDoc&) = delete;
};

const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  return nullptr;
}

bool is_title(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return false;
  if (node->v.element.tag == GUMBO_TAG_TITLE) return true;
  if (node->v.element.tag != GUMBO_TAG_UNKNOWN) return false;
  // An unknown tag keeps its source name; a prefixed "x:title" is still not
  // the local name "title", so only the bare name counts.
  GumboStringPiece name = node->v.element.original_tag;
  // Shrinks the local piece from the whole tag to its name, so "<x:title a=b>" becomes "x:title";
  // the node is unchanged.
  gumbo_tag_from_original_text(&name);
  return std::string_view(name.data, name.length) == "title";
}

}  // namespace

std::string link_title_normalize(std::string_view text) {
  std::string out;
  bool pending_space = false;
  std::size_t chars = 0;
  std::size_t at = 0;
  while (at < text.size() && chars < kLinkTitleMaxChars) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    // Advances before the skips below; otherwise a dropped character would be decoded forever.
    at += d.len;
    if (dropped(d.cp)) continue;
    if (detect::is_white_space(d.cp)) {
      // White space is only remembered here and written when a kept character follows, so leading
      // and trailing runs add nothing.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      ++chars;
      pending_space = false;
      if (chars >= kLinkTitleMaxChars) break;
    }
    text_append_utf8(out, d.cp);
    // Counts code points, not bytes: 200 three-byte characters fill 600 bytes.
    ++chars;
  }
  return out;
}

std::optional<std::string> link_title_parse(std::string_view page) {
  if (page.size() > kLinkTitlePageMaxBytes) return std::nullopt;
  GumboDoc doc(page);
  if (!doc.out) return std::nullopt;
  // An explicit stack keeps deep nesting off the call stack.
  std::vector<const GumboNode*> stack{doc.out->document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (is_title(node)) {
      std::string raw;
      const GumboVector& kids = node->v.element.children;
      for (unsigned i = 0; i < kids.length; ++i) {
        const auto* kid = static_cast<const GumboNode*>(kids.data[i]);
        if (kid->type == GUMBO_NODE_TEXT || kid->type == GUMBO_NODE_WHITESPACE || kid->type == GUMBO_NODE_CDATA) {
          raw += kid->v.text.text;
        }
      }
      std::string title = link_title_normalize(raw);
      // The first title element decides, even when it is empty; later ones are not tried.
      if (title.empty()) return std::nullopt;
      return title;
    }
    if (const GumboVector* kids = children_of(node)) {
      // Pushed last to first, so the first child is popped next and the walk keeps document order.
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return std::nullopt;
}

std::string_view link_title_domain(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

bool link_title_has_credentials(std::string_view url) {
  return link_title_domain(url).find('@') != std::string_view::npos;
}

}  // namespace quillory
