// The mutable HTML tree that every body operation works on.
//
// The HTML5 parser's own tree is read-only, so parsed bodies are copied into
// this one: elements with ordered attributes, text and comment nodes, each
// knowing its parent. A Document owns every node it ever created (detached
// ones included) in one arena, so dropping a document never recurses, however
// deep the tree is. A document made for secret text (decrypted Vault bodies)
// overwrites every text, attribute value and name with zeros before it frees
// them. A document and its nodes belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

enum class NodeKind : std::uint8_t { element, text, comment };

// Where an element's name lives; only HTML elements are void or raw text.
enum class ElementNamespace : std::uint8_t { html, svg, mathml };

struct Attribute {
  std::string name;
  std::string value;
};

class Node {
 public:
  NodeKind kind = NodeKind::text;
  ElementNamespace ns = ElementNamespace::html;
  std::string name;                   // elements: the lower-case local name
  std::vector<Attribute> attributes;  // elements, in source order
  std::string text;                   // text and comment data
  Node* parent = nullptr;
  std::vector<Node*> children;

  [[nodiscard]] bool is_element() const { return kind == NodeKind::element; }
  [[nodiscard]] bool is_text() const { return kind == NodeKind::text; }
  // An element with this (lower-case) name.
  [[nodiscard]] bool is(std::string_view element_name) const {
    return kind == NodeKind::element && name == element_name;
  }
  // The value of the first attribute with this name, or null.
  [[nodiscard]] const std::string* attribute(std::string_view attr_name) const;
  [[nodiscard]] bool has_attribute(std::string_view attr_name) const {
    return attribute(attr_name) != nullptr;
  }
};

class Document {
 public:
  explicit Document(bool secret = false) : secret_(secret) {}
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Node* create_element(std::string name, ElementNamespace ns = ElementNamespace::html);
  Node* create_text(std::string text);
  Node* create_comment(std::string text);

  // The fragment's root element: its children are the body's top-level nodes.
  [[nodiscard]] Node* root() const { return root_; }
  void set_root(Node* root) { root_ = root; }
  [[nodiscard]] bool secret() const { return secret_; }

 private:
  Node* make(NodeKind kind);

  bool secret_;
  Node* root_ = nullptr;
  std::deque<Node> nodes_;  // stable addresses; freed flat, never recursively
};

// Tree edits. Indexes past the end mean "last"; a node being inserted must be
// detached first.
void tree_append_child(Node& parent, Node* child);
void tree_insert_child(Node& parent, std::size_t index, Node* child);
void tree_insert_after(Node& reference, Node* node);
void tree_insert_before(Node& reference, Node* node);
// Takes the node out of its parent (no-op for a detached node); the node and
// its subtree stay owned by the document.
void tree_detach(Node& node);
// The node's index among its parent's children (0 for a detached node).
[[nodiscard]] std::size_t tree_index_in_parent(const Node& node);

// Overwrites a buffer's whole allocation with zeros.
void secure_wipe(std::string& s);

}  // namespace quillory
