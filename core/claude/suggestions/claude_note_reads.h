// The reads of a note that Claude's suggestions rely on, whatever Claude may
// see: the HTML of an unsealed, non-secret note, the note's current
// Claude-visible text, and its body stamp. The caller's connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// None when the note has no body, is sealed or is of kind secret.
[[nodiscard]] Result<std::optional<std::string>> claude_note_html_unsealed(Connection& conn, std::string_view note_id);

// What the note's Claude-visible text is made of: the stored text when ready,
// else the body's HTML; none for no body or kind secret.
struct ClaudeNoteView {
  std::optional<std::string> ready_text;
  std::optional<std::string> html;
};
[[nodiscard]] Result<std::optional<ClaudeNoteView>> claude_note_view(Connection& conn, std::string_view note_id);
// The text of a view: the stored one, or made now from the HTML.
[[nodiscard]] std::string claude_note_view_text(const ClaudeNoteView& view);

// The body stamp of a note with a body that is neither sealed nor secret:
// none (no such note), or the stamp (itself none when the body has none).
// A stamp that does not read answers `internal`.
[[nodiscard]] Result<std::optional<std::optional<Stamp>>> claude_note_body_stamp(Connection& conn,
                                                                                 std::string_view note_id);

}  // namespace quillory
