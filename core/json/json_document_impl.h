// Inside of JsonDocument: the parsed text as a flat list of nodes (no
// recursion anywhere; a text nested deeper than the limit is refused while
// it is read, so nothing deeper is ever built).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.h"
#include "core/json/json_view.h"

namespace quillory {

inline constexpr std::uint32_t kJsonNoNode = 0xffffffffu;
inline constexpr std::size_t kJsonNoOffset = static_cast<std::size_t>(-1);

struct JsonNode {
  JsonType type = JsonType::null;
  std::uint32_t depth = 0;  // arrays and objects: 1 + the number of enclosing ones
  std::uint32_t first_child = kJsonNoNode;
  std::uint32_t last_child = kJsonNoNode;
  std::uint32_t next_sibling = kJsonNoNode;
  std::uint32_t count = 0;              // elements or members
  std::size_t start = kJsonNoOffset;    // arrays and objects: the opening bracket
  std::size_t end = 0;                  // the last character
  std::size_t key_end = kJsonNoOffset;  // object members: the key's closing quote
  // Views into the parsed text where it holds the characters as they are,
  // else into the document's own storage (unescaped strings).
  std::string_view key;                 // object members
  std::string_view text;                // strings; floats written as integers: their digits
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0.0;
};

struct JsonDocument::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  std::string_view text;        // must outlive the document, as for error positions
  std::vector<JsonNode> nodes;  // nodes[0] is the root
  // Texts that differ from their written form (unescaped strings, the digits
  // of oversized integers). A string may be a secret, so each is wiped
  // before it is released.
  std::deque<std::string> owned;

  // A text kept by the document; the view stays valid as more are added.
  [[nodiscard]] std::string_view keep(std::string&& s) { return owned.emplace_back(std::move(s)); }
  // Wipes and drops every kept text.
  void wipe_owned() noexcept;

  // An error at a byte offset of the text (clamped to the text).
  [[nodiscard]] JsonError error_at(std::size_t offset, std::string message) const;
};

// Which lexer fills the nodes: the simple one for the common subset (falling
// back to the general one for anything else), or the general one alone, shown
// the text with its strings masked. All give the same nodes for every text;
// the choice exists so tests can hold them to that, and to the general lexer
// shown the text as it is (general_unmasked, which leaves copies of every
// string in memory it frees unwiped: tests only).
enum class JsonLexer { simple_first, general_only, general_unmasked };

// Fills doc.nodes from doc.text; answers the refusal, or nothing.
[[nodiscard]] std::optional<JsonError> json_document_build(JsonDocument::Impl& doc, JsonLexer lexer);

}  // namespace quillory
