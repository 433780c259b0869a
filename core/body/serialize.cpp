// The fragment serialisation algorithm, walked with an explicit stack.
#include "core/body/serialize.h"

#include "core/body/output_sink.h"

#include <array>
#include <string_view>
#include <vector>

namespace quillory {
namespace {

// The names count only in the HTML namespace, so an SVG element called link still gets its
// children and its end tag.
bool is_void(const Node& e) {
  static constexpr std::array<std::string_view, 18> kVoid = {
      "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
      "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
  if (e.ns != ElementNamespace::html) return false;
  for (std::string_view v : kVoid) {
    if (e.name == v) return true;
  }
  return false;
}

// The parser reads text in these elements without decoding references. An ampersand escaped here
// would come back as five characters instead of one.
bool is_raw_text_parent(const Node& e) {
  // With scripting on, noscript's content is raw text too.
  static constexpr std::array<std::string_view, 8> kRaw = {
      "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"};
  if (e.ns != ElementNamespace::html) return false;
  for (std::string_view v : kRaw) {
    if (e.name == v) return true;
  }
  return false;
}

// The walk only reads the tree, so a measuring pass and a writing pass over the same nodes produce
// the same bytes.
template <class Sink>
void serialize_children(const Node& root, Sink& out, bool attribute_angles) {
  // Each frame is an element whose children are being written, and the index
  // of the next child to write.
  struct Frame {
    const Node* element;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.element->children.size()) {
      // The bottom frame is the root, whose own tags are not part of the result.
      if (stack.size() > 1) {
        out.append("</");
        out.append(f.element->name);
        out.push_back('>');
      }
      stack.pop_back();
      continue;
    }
    const Node& parent = *f.element;
    // The index moves on before the child's frame is pushed, so the loop resumes at the next
    // sibling once the child is done.
    const Node& child = *parent.children[f.next++];
    switch (child.kind) {
      case NodeKind::text:
        if (is_raw_text_parent(parent)) out.append(child.text);
        else html_escape_to(child.text, false, out);
        break;
      case NodeKind::comment:
        out.append("<!--");
        out.append(child.text);
        out.append("-->");
        break;
      case NodeKind::element: {
        out.push_back('<');
        out.append(child.name);
        for (const Attribute& a : child.attributes) {
          out.push_back(' ');
          out.append(a.name);
          out.append("=\"");
          html_escape_to(a.value, true, out, attribute_angles);
          out.push_back('"');
        }
        out.push_back('>');
        // Without a frame, any children the tree holds under a void element are not written.
        if (is_void(child)) break;
        if (child.ns == ElementNamespace::html &&
            (child.name == "pre" || child.name == "textarea" || child.name == "listing") &&
            !child.children.empty() && child.children.front()->is_text() &&
            !child.children.front()->text.empty() && child.children.front()->text.front() == '\n') {
          // For a pre whose text is a line feed and x, two line feeds are written; the parser
          // drops one and the same text comes back.
          out.push_back('\n');
        }
        stack.push_back(Frame{&child, 0});  // invalidates f; nothing uses it after
        break;
      }
    }
  }
}

}  // namespace

std::string body_serialize_html(const Node& root, bool exact, bool attribute_angles) {
  // The lambda is generic because write_to_string chooses the sink type.
  return write_to_string(exact, [&](auto& sink) { serialize_children(root, sink, attribute_angles); });
}

}  // namespace quillory
