// The records of Claude's suggestions: what is stored for a suggested edit or
// suggested tags (the payloads), one pending suggestion as listed, the record
// that undoes an accepted edit, and the marked selection the page hands over.
//
// Payloads are stored as compact JSON with their keys in declaration order.
// A stored payload is used only when it passes the checks of
// claude_edit_payload_read / claude_tags_payload_read: a damaged or oversized
// one counts as missing, never as an error. Plain values; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/time/time.h"

namespace quillory {

// Longest stored payload text that is read at all.
inline constexpr std::size_t kClaudePayloadMaxBytes = 262144;
// Limits of an edit, in Unicode scalar values.
inline constexpr std::size_t kClaudeEditMaxChars = 10000;
inline constexpr std::size_t kClaudeEditContextChars = 40;
// At most this many names in one tags suggestion.
inline constexpr std::size_t kClaudeTagsMax = 8;

// Replace `old` (a piece of the note's Claude-visible text) by `new_`;
// `before` and `after` are the text just around `old` that pins it down.
struct EditPayload {
  std::string old;
  std::string new_;
  std::string before;
  std::string after;

  bool operator==(const EditPayload&) const = default;
};

// Tag names to add, in Claude's order.
struct TagsPayload {
  std::vector<std::string> names;

  bool operator==(const TagsPayload&) const = default;
};

// One pending suggestion as the page shows it: tags to add, or an edit that
// replaces `old` by `new_` (with the context that places it).
struct SuggestedTags {
  std::vector<std::string> names;

  bool operator==(const SuggestedTags&) const = default;
};
struct SuggestedEdit {
  std::string old;
  std::string new_;
  std::string before;
  std::string after;

  bool operator==(const SuggestedEdit&) const = default;
};
struct ClaudeSuggestion {
  std::string id;
  std::string note_id;
  Timestamp created_at{};
  std::variant<SuggestedTags, SuggestedEdit> suggestion;

  bool operator==(const ClaudeSuggestion&) const = default;
};

// What is needed to take back one accepted Claude edit; the page echoes it
// back unchanged from the accept answer to the undo command.
struct EditUndo {
  std::string note_id;
  std::string id;              // the accepted suggestion's id
  std::string html;            // the note's body from before the edit
  std::optional<Stamp> stamp;  // the body stamp the edit left; none when it had none
  std::string old;
  std::string new_;
  std::string before;
  std::string after;

  bool operator==(const EditUndo&) const = default;
};

// A selection in a note as the main window hands it over: the note's body
// with the selection's start marked by U+FDD0 and its end by U+FDD1.
struct MarkedSelection {
  std::string note_id;
  std::string html;

  bool operator==(const MarkedSelection&) const = default;
};

[[nodiscard]] EditPayload edit_undo_payload(const EditUndo& undo);

// Object (keys in any order) or array form; EditUndo refuses unknown keys,
// the payloads skip them.
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditPayload& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, TagsPayload& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditUndo& out);
// Keys in declaration order; EditUndo writes its stamp as {hlc, device} or null.
void json_write(JsonWriter& w, const EditPayload& v);
void json_write(JsonWriter& w, const TagsPayload& v);
void json_write(JsonWriter& w, const EditUndo& v);

// A stored payload text, read and checked: at most 262,144 bytes, parses,
// `old` 1 to 10,000 characters, `new` at most 10,000, `before` and `after` at
// most 40. None when any check fails.
[[nodiscard]] std::optional<EditPayload> claude_edit_payload_read(std::string_view text);
// The same for tags: 1 to 8 names, each already trimmed and a valid tag name.
[[nodiscard]] std::optional<TagsPayload> claude_tags_payload_read(std::string_view text);

}  // namespace quillory
