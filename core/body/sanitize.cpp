// The sanitising run: normalise, clean and serialise, parse again, prune, serialise.
#include "core/body/sanitize.h"

#include <array>
#include <unordered_set>

#include "core/body/attribute_filter.h"
#include "core/body/html_parse.h"
#include "core/body/marker_stand_ins.h"
#include "core/body/nesting_guard.h"
#include "core/body/output_sink.h"
#include "core/body/serialize.h"
#include "core/body/url_check.h"

namespace quillory {
namespace {

struct BodyPolicy {
  std::unordered_set<std::string_view> elements;
  std::array<std::string_view, 2> everywhere{"class", "style"};
  std::unordered_set<std::string_view> url_schemes;

  [[nodiscard]] bool element_allowed(std::string_view name) const { return elements.contains(name); }

  [[nodiscard]] bool attribute_allowed(std::string_view element, std::string_view attr) const {
    if (attr == everywhere[0] || attr == everywhere[1]) return true;
    if (element == "a") return attr == "href";
    if (element == "img") return attr == "src";
    if (element == "input") return attr == "type" || attr == "checked";
    if (element == "td" || element == "th") return attr == "colspan" || attr == "rowspan";
    return false;
  }

  [[nodiscard]] static bool is_url_attribute(std::string_view attr) {
    return attr == "href" || attr == "src";
  }
};

const BodyPolicy& body_policy() {
  static const BodyPolicy policy = [] {
    BodyPolicy p;
    for (std::string_view e : {"p", "br", "h1", "h2", "h3", "hr", "strong", "em", "u", "s", "sub",
                               "sup", "ul", "ol", "li", "input", "code", "pre", "blockquote", "span",
                               "table", "thead", "tbody", "tr", "th", "td", "a", "img"}) {
      p.elements.insert(e);
    }
    for (std::string_view s : {"http", "https", "mailto", "attachment"}) p.url_schemes.insert(s);
    return p;
  }();
  return policy;
}

// Steps 1 to 3: byte-order mark, line breaks, NUL characters; one pass.
std::string normalise_input(std::string_view html) {
  if (html.substr(0, 3) == "\xEF\xBB\xBF") html.remove_prefix(3);
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '\0') continue;
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool is_void_allowed(std::string_view name) {
  return name == "br" || name == "hr" || name == "input" || name == "img";
}

// Written elements nest at most this deep, a little inside the parser's own
// cap, so that parsing the cleaned markup again never cuts it anywhere: the
// first parse can build deeper trees than its input's tags suggest (implied
// table sections, foreign content), and a cut in a different place on a later
// parse would change the body every time it is sanitised.
constexpr std::size_t kWrittenDepthCap = kHtmlNestingCap - 16;

// Step 4: the cleaned fragment, serialised as it is cleaned. A disallowed
// element contributes only its children, so text never lands in a raw-text
// element and is always escaped. Inside SVG or MathML content and inside a
// template no element is written at all, only text: an allowed name there is
// not the HTML element of that name, and written out as one it would parse
// into a different tree next time.
template <class Sink>
void clean_and_serialise(const Node& root, Sink& out) {
  const BodyPolicy& policy = body_policy();
  struct Frame {
    const Node* node;
    std::size_t next;
    bool written;    // the element's tags are in the output
    bool text_only;  // inside foreign content or a template
    std::size_t depth;  // written elements around the children
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0, false, false, 0});
  // Set after a `pre` start tag until its first output: the parser drops a
  // line feed right after the tag, so one that belongs to the text is doubled.
  bool pre_start = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->children.size()) {
      if (f.written) {
        out.append("</");
        out.append(f.node->name);
        out.push_back('>');
        pre_start = false;
      }
      stack.pop_back();
      continue;
    }
    const Node& child = *f.node->children[f.next++];
    if (child.kind == NodeKind::comment) continue;
    if (child.kind == NodeKind::text) {
      if (child.text.empty()) continue;
      if (pre_start && child.text.front() == '\n') out.push_back('\n');
      pre_start = false;
      html_escape_to(child.text, false, out);
      continue;
    }
    const bool text_only = f.text_only || child.ns != ElementNamespace::html || child.name == "template";
    if (text_only || !policy.element_allowed(child.name) || f.depth >= kWrittenDepthCap) {
      stack.push_back(Frame{&child, 0, false, text_only, f.depth});  // invalidates f
      continue;
    }
    pre_start = false;
    out.push_back('<');
    out.append(child.name);
    for (const Attribute& a : child.attributes) {
      if (!policy.attribute_allowed(child.name, a.name)) continue;
      if (BodyPolicy::is_url_attribute(a.name)) {
        const auto scheme = url_parse_absolute_scheme(a.value);
        if (!scheme || !policy.url_schemes.contains(*scheme)) continue;
      }
      AttributeVerdict verdict = body_attribute_filter(child.name, a.name, a.value);
      if (verdict.kind == AttributeVerdict::Kind::drop) continue;
      out.push_back(' ');
      out.append(a.name);
      out.append("=\"");
      html_escape_to(verdict.kind == AttributeVerdict::Kind::keep ? a.value : verdict.value, true, out);
      out.push_back('"');
    }
    out.push_back('>');
    if (is_void_allowed(child.name)) continue;
    pre_start = child.name == "pre";
    const std::size_t depth = f.depth + 1;
    stack.push_back(Frame{&child, 0, true, false, depth});  // invalidates f
  }
}

// body_prune_tree, in document order with an explicit stack; children are
// compacted in place as the walk passes them.
void prune_tree(Node& root, const KeepPicture& keep_picture, std::vector<std::string>& refs) {
  std::unordered_set<std::string> seen;
  struct Frame {
    Node* node;
    std::size_t read;
    std::size_t write;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.read == f.node->children.size()) {
      f.node->children.resize(f.write);
      stack.pop_back();
      continue;
    }
    Node* child = f.node->children[f.read++];
    bool keep = true;
    if (child->is("img")) {
      const std::string* src = child->attribute("src");
      keep = false;
      if (src != nullptr && is_attachment_picture_url(*src)) {
        const std::string_view id = std::string_view(*src).substr(13);
        if (keep_picture && keep_picture(id)) {
          keep = true;
          if (seen.emplace(id).second) refs.emplace_back(id);
        }
      }
    } else if (child->is("input")) {
      const std::string* type = child->attribute("type");
      keep = type != nullptr && *type == "checkbox";
    }
    if (!keep) {
      child->parent = nullptr;
      continue;
    }
    f.node->children[f.write++] = child;
    if (child->is_element() && !child->children.empty()) {
      stack.push_back(Frame{child, 0, 0});  // invalidates f
    }
  }
}

// A body whose HTML began with U+FEFF would lose it on its next run (step 1
// drops a leading byte-order mark), so stored bodies would change each time
// they pass through here. Dropping every mark from the leading text nodes
// (several when pruned elements stood between them) makes every result a
// fixed point.
void drop_leading_byte_order_marks(Node& root) {
  while (!root.children.empty() && root.children.front()->is_text()) {
    Node& first = *root.children.front();
    std::size_t n = 0;
    while (first.text.compare(n, 3, "\xEF\xBB\xBF") == 0) n += 3;
    first.text.erase(0, n);
    if (!first.text.empty()) return;
    tree_detach(first);
  }
}

}  // namespace

KeepPicture keep_every_picture() {
  return [](std::string_view) { return true; };
}

KeepPicture keep_no_picture() {
  return [](std::string_view) { return false; };
}

namespace {

// One pass: normalise, parse, clean and serialise, parse again, prune, serialise.
SanitizedBody sanitize_pass(std::string_view html, const KeepPicture& keep_picture, SanitizeOptions options) {
  std::string normalised = normalise_input(html);
  std::string cleaned;
  {
    std::unique_ptr<Document> first = html_parse_fragment(normalised, options.secret);
    const Node& root = *first->root();
    cleaned = write_to_string(options.secret, [&](auto& sink) { clean_and_serialise(root, sink); });
  }
  if (options.secret) secure_wipe(normalised);

  SanitizedBody result;
  result.document = html_parse_fragment(cleaned, options.secret);
  if (options.secret) secure_wipe(cleaned);
  result.root = result.document->root();
  prune_tree(*result.root, keep_picture, result.attachment_refs);
  drop_leading_byte_order_marks(*result.root);
  result.html = body_serialize_html(*result.root, options.secret);
  return result;
}

// Whether the parser reads the pass's result back as the same markup. The
// parse of cleaned markup can build trees that no markup spells out (a table's
// misplaced content moved in front of it, formatting elements reopened), and
// their serialisation then parses differently. A result that reads back as
// itself is a fixed point of the whole run.
bool reads_back_as_itself(const SanitizedBody& pass, SanitizeOptions options) {
  std::unique_ptr<Document> again = html_parse_fragment(pass.html, options.secret);
  std::string written = body_serialize_html(*again->root(), options.secret);
  const bool same = written == pass.html;
  if (options.secret) secure_wipe(written);
  return same;
}

// Passes after the first, for results that do not read back as themselves;
// each pass takes out the construct that moved, and two are the most the
// parser's rearrangements have needed.
constexpr int kMaxExtraPasses = 3;

}  // namespace

SanitizedBody body_sanitize(std::string_view html, const KeepPicture& keep_picture,
                            SanitizeOptions options) {
  if (options.selection_markers) {
    options.selection_markers = false;
    const auto unused = marker_stand_ins_free(html);
    const MarkerStandIns stand_ins = unused.value_or(marker_stand_ins_any());
    SanitizedBody result = body_sanitize(marker_stand_ins_put(html, stand_ins), keep_picture, options);
    if (unused) {
      marker_stand_ins_restore(*result.root, stand_ins);
    } else {
      const SanitizedBody swapped =
          body_sanitize(marker_stand_ins_put(html, {stand_ins.end, stand_ins.start}), keep_picture, options);
      marker_stand_ins_restore_swapped(*result.root, *swapped.root, stand_ins);
    }
    result.html = body_serialize_html(*result.root);
    return result;
  }
  SanitizedBody result = sanitize_pass(html, keep_picture, options);
  for (int extra = 0; extra < kMaxExtraPasses && !reads_back_as_itself(result, options); ++extra) {
    SanitizedBody next = sanitize_pass(result.html, keep_picture, options);
    if (options.secret) secure_wipe(result.html);
    result = std::move(next);
  }
  return result;
}

std::string body_sanitize_to_string(std::string_view html) {
  return body_sanitize(html, keep_every_picture()).html;
}

std::string body_sanitize_html(std::string_view html, const KeepPicture& keep_picture) {
  return body_sanitize(html, keep_picture).html;
}

}  // namespace quillory
