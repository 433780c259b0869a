// Splicing an edit into a body tree with two marker nodes.
#include "core/body/splice.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/body/sanitize.h"
#include "core/body/serialize.h"

namespace quillory {
namespace {

// These are the elements block_container looks through. Any other element, such as li, td or pre,
// counts as a block.
bool is_inline(const Node& n) {
  if (!n.is_element()) return false;
  const std::string& s = n.name;
  return s == "a" || s == "u" || s == "s" || s == "em" || s == "sub" || s == "sup" || s == "span" ||
         s == "code" || s == "strong";
}

// join_blocks leaves these in place even when they end up empty, so a join does not take cells or
// rows out of a table.
bool is_table_part(const Node& n) {
  return n.is("table") || n.is("thead") || n.is("tbody") || n.is("tr") || n.is("td") || n.is("th");
}

// UTF-8 continuation bytes have the form 10xxxxxx, and a cut before one would split a character.
// In a two-byte character offsets 0 and 2 pass and offset 1 does not; the end of the text passes
// too.
bool on_char_boundary(std::string_view s, std::size_t at) {
  if (at > s.size()) return false;
  return at == s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

// U8_NEXT gives a negative value for malformed bytes, which therefore count as content. Empty text
// counts as white space.
bool all_white_space(std::string_view s) {
  std::int32_t i = 0;
  const auto len = static_cast<std::int32_t>(s.size());
  while (i < len) {
    UChar32 c;
    U8_NEXT(s.data(), i, len, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
  }
  return true;
}

struct TextPosition {
  Node* node;
  std::size_t byte;
};

// When text is set it decides and tree is ignored.
struct Position {
  std::optional<TextPosition> text;
  TreePosition tree;
};

// Cutting "abcd" at byte 2 leaves "ab" in the old node, followed by the marker and a new node with
// "cd". The old node keeps the front part, so offsets before the cut stay valid. The checks come
// before the first change, so a refusal here leaves the tree as it was.
bool place_marker(Document& doc, const Position& at, Node* marker) {
  if (at.text) {
    Node* node = at.text->node;
    if (node == nullptr || !node->is_text() || node->parent == nullptr) return false;
    if (!on_char_boundary(node->text, at.text->byte)) return false;
    std::string rest = node->text.substr(at.text->byte);
    node->text.resize(at.text->byte);
    tree_insert_after(*node, marker);
    if (!rest.empty()) tree_insert_after(*marker, doc.create_text(std::move(rest)));
    return true;
  }
  if (at.tree.parent == nullptr) return false;
  tree_insert_child(*at.tree.parent, at.tree.index, marker);
  return true;
}

// The list runs from the node itself up to the root, so readers that want the root first go
// through it backwards.
std::vector<Node*> ancestors_with_self(Node* n) {
  std::vector<Node*> path;
  for (; n != nullptr; n = n->parent) path.push_back(n);
  return path;
}

// A node does not count as its own ancestor, so callers test for equality separately.
bool is_ancestor(const Node* maybe, const Node* of) {
  for (const Node* p = of->parent; p != nullptr; p = p->parent) {
    if (p == maybe) return true;
  }
  return false;
}

Node* block_container(const Node* n) {
  for (Node* p = n->parent; p != nullptr; p = p->parent) {
    if (!is_inline(*p)) return p;
  }
  return nullptr;
}

// The child of `ancestor` on the way down to `n` (n itself when it is a child).
Node* child_towards(const Node* ancestor, Node* n) {
  while (n != nullptr && n->parent != ancestor) n = n->parent;
  return n;
}

// Takes out the children from index from up to but not including to. They are only unlinked and
// not freed, and their parent pointers are cleared first, while the vector still names them.
void remove_children(Node& parent, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) parent.children[i]->parent = nullptr;
  parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(from),
                        parent.children.begin() + static_cast<std::ptrdiff_t>(to));
}

// Everything between the two markers goes, subtrees included.
bool remove_between(Node* start, Node* end) {
  // With two paragraphs "ab|cd" and "ef|gh", the bars being the markers, "cd" and "ef" go along
  // with all that stands between the paragraphs. The markers and the elements around them stay,
  // leaving two blocks for join_blocks.
  const std::vector<Node*> s_path = ancestors_with_self(start);
  const std::vector<Node*> e_path = ancestors_with_self(end);
  Node* common = nullptr;
  // Both paths are followed down from the root while they agree, so the last match is the deepest
  // shared ancestor. If not even the root is shared, the markers are in different trees.
  for (auto s = s_path.rbegin(), e = e_path.rbegin(); s != s_path.rend() && e != e_path.rend() && *s == *e;
       ++s, ++e) {
    common = *s;
  }
  if (common == nullptr) return false;
  // Below the common ancestor, everything to the right of the start goes at each level; the branch
  // that holds the marker stays.
  for (Node* n = start; n->parent != common; n = n->parent) {
    Node& p = *n->parent;
    remove_children(p, tree_index_in_parent(*n) + 1, p.children.size());
  }
  // The indexes are taken on the two branches under the common ancestor, and only what lies
  // strictly between them is removed.
  const std::size_t s_index = tree_index_in_parent(*child_towards(common, start));
  const std::size_t e_index = tree_index_in_parent(*child_towards(common, end));
  if (s_index + 1 < e_index) remove_children(*common, s_index + 1, e_index);
  // The mirror image for the end: at each level, everything to the left of its branch goes.
  for (Node* n = end; n->parent != common; n = n->parent) {
    remove_children(*n->parent, 0, tree_index_in_parent(*n));
  }
  return true;
}

// Any element or comment counts as content, even an empty one. The markers are empty text nodes
// and so do not count.
bool has_content(const Node& n) {
  for (const Node* c : n.children) {
    if (!c->is_text() || !all_white_space(c->text)) return true;
  }
  return false;
}

// Moves what is left of the end's block into the start's block, right behind the child that holds
// the start. If the end's block contains the start, as when a list item holds a paragraph followed
// by text, only the children from the end's branch onwards move, because the earlier ones include
// the start's own block.
bool join_blocks(Node* start, Node* end, Node* start_block, Node* end_block) {
  const bool end_holds_start = is_ancestor(end_block, start);
  std::vector<Node*> moving;
  if (end_holds_start) {
    Node* from = child_towards(end_block, end);
    const std::size_t i = tree_index_in_parent(*from);
    moving.assign(end_block->children.begin() + static_cast<std::ptrdiff_t>(i), end_block->children.end());
  } else {
    moving = end_block->children;
  }
  // A child that holds the start's block (a block inside an inline element,
  // which the sanitiser keeps) cannot move into that block: the tree would
  // then contain itself.
  const bool holds_start_block = std::ranges::any_of(
      moving, [start_block](const Node* m) { return m == start_block || is_ancestor(m, start_block); });
  if (holds_start_block) return false;
  for (Node* m : moving) tree_detach(*m);
  Node* after = child_towards(start_block, start);
  if (after == nullptr) return false;
  // The place is worked out after the detaching, which can shift the indexes in the start's block
  // when it contained the end's block.
  std::size_t at = tree_index_in_parent(*after) + 1;
  for (Node* m : moving) tree_insert_child(*start_block, at++, m);

  if (!end_holds_start) {
    Node* n = end_block;
    // The emptied block goes, then its parent if that is now empty as well, and so on: a list
    // whose only item was joined away disappears with it. The climb stops at content, at a table
    // part or at the start's block.
    while (n != start_block) {
      if (has_content(*n)) break;
      // The root is the only attached node without a parent; it never goes.
      if (n->parent == nullptr || is_table_part(*n)) break;
      Node* parent = n->parent;
      tree_detach(*n);
      n = parent;
    }
  }
  return true;
}

// Splits the paragraph at the marker: copies of every element from the
// marker's parent up to the paragraph take what follows the marker, the
// paragraph's copy goes right after it, and the marker moves to the start of
// the innermost copy. Answers the new paragraph.
Node* split_paragraph(Document& doc, Node* marker, Node* paragraph) {
  // With "ab|cd" in a strong element and "ef" after it in the paragraph, the old paragraph keeps
  // "ab" in its strong. The new one has a copied strong with "cd", then "ef", and the marker
  // stands before "cd".
  Node* c = marker;
  Node* lower_copy = nullptr;
  Node* innermost = nullptr;
  while (true) {
    Node* p = c->parent;
    if (p == nullptr) return nullptr;
    Node* copy = doc.create_element(p->name, p->ns);
    copy->attributes = p->attributes;
    const std::size_t i = tree_index_in_parent(*c);
    // The following siblings are copied into a list of their own because tree_detach changes the
    // child vector they come from.
    std::vector<Node*> taken(p->children.begin() + static_cast<std::ptrdiff_t>(i) + 1, p->children.end());
    for (Node* t : taken) tree_detach(*t);
    // The copy from the level below goes in first, since its content stood before the siblings
    // taken at this level.
    if (lower_copy != nullptr) tree_append_child(*copy, lower_copy);
    for (Node* t : taken) tree_append_child(*copy, t);
    if (innermost == nullptr) innermost = copy;
    if (p == paragraph) {
      if (p->parent == nullptr) return nullptr;
      tree_insert_after(*p, copy);
      if (marker->parent == nullptr) return nullptr;
      // At the start of the innermost copy, the next line of the replacement lands in the new
      // paragraph with the same inline formatting.
      tree_detach(*marker);
      tree_insert_child(*innermost, 0, marker);
      return copy;
    }
    c = p;
    lower_copy = copy;
  }
}

// Removes empty inline elements under `top`, leaves first, so that an
// element emptied by the removal goes too. An empty `code` right inside a
// `pre` stays.
void remove_empty_inlines(Node* top) {
  struct Frame {
    Node* node;
    std::size_t next;
  };
  std::vector<Frame> stack{{top, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->children.size()) {
      Node* child = f.node->children[f.next++];
      if (child->is_element() && !child->children.empty()) stack.push_back(Frame{child, 0});
      continue;
    }
    Node* n = f.node;
    stack.pop_back();
    // A node's children are checked only after their own subtrees are done, so a strong that held
    // just an empty em is itself empty by now and goes too. The top node is never removed.
    std::erase_if(n->children, [n](Node* c) {
      const bool drop = is_inline(*c) && c->children.empty() && !(c->is("code") && n->is("pre"));
      if (drop) c->parent = nullptr;
      return drop;
    });
  }
}

}  // namespace

// Finds both ends in the map, marks them in the tree, removes what lies between, joins the blocks
// and writes the replacement at the start marker. A false result can come after the tree has been
// changed, so the caller must then discard the document.
bool body_splice_range(Document& doc, const EditMap& map, std::size_t start, std::size_t end,
                       std::string_view replacement) {
  if (start >= end) return false;

  Position end_at;
  bool found = false;
  // The end belongs to the run that stops at it and the start, further down, to the run that
  // begins at it. With runs 0 to 3 and 3 to 6, offset 3 as an end falls in the first and as a
  // start in the second, so no neighbouring run is cut needlessly.
  for (const EditRun& r : map.runs) {
    if (r.start < end && end <= r.end) {
      end_at.text = TextPosition{r.node, end - r.start + r.skipped};
      found = true;
      break;
    }
  }
  if (!found) {
    for (const EditBoundary& b : map.boundaries) {
      // A boundary takes up one byte of the rendered text, so a range ending just after it ends
      // where the next line starts. Selecting only that byte therefore joins the two lines.
      if (b.offset + 1 == end) {
        if (!b.next_line) return false;
        end_at.tree = *b.next_line;
        found = true;
        break;
      }
    }
  }
  if (!found) return false;

  Position start_at;
  found = false;
  for (const EditRun& r : map.runs) {
    if (r.start <= start && start < r.end) {
      start_at.text = TextPosition{r.node, start - r.start + r.skipped};
      found = true;
      break;
    }
  }
  if (!found) {
    for (const EditBoundary& b : map.boundaries) {
      if (b.offset == start) {
        start_at.tree = b.line_end;
        found = true;
        break;
      }
    }
  }
  if (!found) return false;

  // The end goes first: cutting its text node leaves the start's offset valid
  // when both lie in one node.
  Node* end_marker = doc.create_text("");
  Node* start_marker = doc.create_text("");
  if (!place_marker(doc, end_at, end_marker)) return false;
  if (!place_marker(doc, start_at, start_marker)) return false;

  if (!remove_between(start_marker, end_marker)) return false;

  Node* start_block = block_container(start_marker);
  Node* end_block = block_container(end_marker);
  if (start_block == nullptr || end_block == nullptr) return false;
  if (start_block != end_block && !join_blocks(start_marker, end_marker, start_block, end_block)) return false;
  tree_detach(*end_marker);

  // The replacement, line by line, before the start marker.
  const bool splits_paragraphs = start_block->is("p");
  Node* paragraph = start_block;
  std::size_t line_start = 0;
  bool first = true;
  while (true) {
    // Putting "a", a line feed and "b" between x and y of one paragraph gives the paragraphs "xa"
    // and "by". An empty replacement still makes one pass and inserts nothing, which is a plain
    // deletion.
    const std::size_t nl = replacement.find('\n', line_start);
    const std::string_view line =
        replacement.substr(line_start, nl == std::string_view::npos ? std::string_view::npos : nl - line_start);
    if (!first) {
      if (splits_paragraphs) {
        paragraph = split_paragraph(doc, start_marker, paragraph);
        if (paragraph == nullptr) return false;
      } else {
        if (start_marker->parent == nullptr) return false;
        tree_insert_before(*start_marker, doc.create_element("br"));
      }
    }
    if (!line.empty()) {
      if (start_marker->parent == nullptr) return false;
      tree_insert_before(*start_marker, doc.create_text(std::string(line)));
    }
    first = false;
    if (nl == std::string_view::npos) break;
    line_start = nl + 1;
  }
  tree_detach(*start_marker);

  // The root is a block too (text at the body's top level), though it has no
  // parent here; it is never a paragraph, so no split made more blocks to clean.
  Node* parent = start_block->parent;
  if (parent == nullptr) {
    if (paragraph != start_block) return false;
    remove_empty_inlines(start_block);
    return true;
  }
  const auto& kids = parent->children;
  const auto from = std::find(kids.begin(), kids.end(), start_block);
  const auto to = std::find(kids.begin(), kids.end(), paragraph);
  if (from == kids.end() || to == kids.end() || to < from) return false;
  // The split paragraphs are siblings that follow the start's block directly, so this range covers
  // every block the replacement wrote to.
  const std::vector<Node*> cleaned(from, to + 1);
  for (Node* n : cleaned) remove_empty_inlines(n);
  return true;
}

std::optional<std::string> body_claude_splice(std::string_view html, const BodyEdit& edit,
                                              const ClaudeTextRenderer& render) {
  // An empty std::function would throw when called, so it is refused up front.
  if (!render) return std::nullopt;
  SanitizedBody body = body_sanitize(html, keep_every_picture());
  EditMap map;
  const std::string rendered = render(*body.root, &map);
  if (edit.start > rendered.size() || edit.end > rendered.size() ||
      !on_char_boundary(rendered, edit.start) || !on_char_boundary(rendered, edit.end)) {
    return std::nullopt;
  }
  if (edit.start >= edit.end) return std::nullopt;
  // The expected text is the rendering with the range swapped out: replacing bytes 4 to 7 of "one
  // two" by "six" must give "one six".
  std::string expected = rendered.substr(0, edit.start);
  expected.append(edit.replacement);
  expected.append(rendered, edit.end);

  // On failure the half-edited tree goes away with body, and the caller's HTML is untouched.
  if (!body_splice_range(*body.document, map, edit.start, edit.end, edit.replacement)) return std::nullopt;
  std::string spliced = body_serialize_html(*body.root);
  // The edit counts only if the new markup, sanitised and rendered afresh, reads exactly as
  // expected. A splice that moved or lost other text gives no result.
  SanitizedBody again = body_sanitize(spliced, keep_every_picture());
  if (render(*again.root, nullptr) != expected) return std::nullopt;
  return spliced;
}

}  // namespace quillory
