// The arena-owned mutable HTML tree.
#include "core/body/node.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace quillory {

// The result points into this node's own attributes vector, so adding or removing attributes can
// leave it dangling.
const std::string* Node::attribute(std::string_view attr_name) const {
  for (const Attribute& a : attributes) {
    if (a.name == attr_name) return &a.value;
  }
  return nullptr;
}

void secure_wipe(std::string& s) {
  // capacity() + 1 bytes belong to the buffer (the terminator included).
  if (s.capacity() > 0) OPENSSL_cleanse(s.data(), s.capacity());
  // The cleanse leaves the length as it was, so without this a five-byte string would still read
  // as five NUL characters.
  s.clear();
}

// Walks the arena, not the tree, so nodes that were detached or never attached are wiped too,
// while their strings still own their buffers.
Document::~Document() {
  if (!secret_) return;
  for (Node& n : nodes_) {
    secure_wipe(n.text);
    secure_wipe(n.name);
    for (Attribute& a : n.attributes) {
      secure_wipe(a.name);
      secure_wipe(a.value);
    }
  }
}

Node* Document::make(NodeKind kind) {
  Node& n = nodes_.emplace_back();
  n.kind = kind;
  return &n;
}

Node* Document::create_element(std::string name, ElementNamespace ns) {
  Node* n = make(NodeKind::element);
  n->name = std::move(name);
  n->ns = ns;
  return n;
}

Node* Document::create_text(std::string text) {
  Node* n = make(NodeKind::text);
  n->text = std::move(text);
  return n;
}

Node* Document::create_comment(std::string text) {
  Node* n = make(NodeKind::comment);
  n->text = std::move(text);
  return n;
}

// Sets both directions of the link but does not look at an earlier parent: a child still attached
// elsewhere would stay in that parent's list as well.
void tree_append_child(Node& parent, Node* child) {
  child->parent = &parent;
  parent.children.push_back(child);
}

void tree_insert_child(Node& parent, std::size_t index, Node* child) {
  index = std::min(index, parent.children.size());
  child->parent = &parent;
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), child);
}

// Matches by address in a linear scan, so the cost grows with the number of siblings.
std::size_t tree_index_in_parent(const Node& node) {
  if (node.parent == nullptr) return 0;
  const auto& siblings = node.parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), &node);
  return static_cast<std::size_t>(it - siblings.begin());
}

void tree_insert_after(Node& reference, Node* node) {
  if (reference.parent == nullptr) return;
  // For a last child the index plus one equals the child count, so the insertion becomes an
  // append.
  tree_insert_child(*reference.parent, tree_index_in_parent(reference) + 1, node);
}

void tree_insert_before(Node& reference, Node* node) {
  if (reference.parent == nullptr) return;
  tree_insert_child(*reference.parent, tree_index_in_parent(reference), node);
}

void tree_detach(Node& node) {
  if (node.parent == nullptr) return;
  auto& siblings = node.parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), &node);
  if (it != siblings.end()) siblings.erase(it);
  node.parent = nullptr;
}

}  // namespace quillory
