// What Claude may read of the user's selection: the main window marks the
// selection inside the note's body HTML (U+FDD0 where it starts, U+FDD1
// where it ends); this turns that into the selected piece of the note's
// Claude-visible text, or a sentence telling Claude why there is none.
//
// The selection is never answered when it touches a hidden value, lies in a
// note Claude can't see or in a Secret note, or was marked in a body that has
// changed since. The marked HTML is never stored. One read under the store's
// connection lock; nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/claude/claude_records.h"
#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::string_view kSelectionStart = "\uFDD0";
inline constexpr std::string_view kSelectionEnd = "\uFDD1";

// The main window's answer, or why there is none.
struct NoMainWindow {};
struct NoSelection {};
using SelectionInput = std::variant<NoMainWindow, NoSelection, MarkedSelection>;

// The selected text and where it starts: the characters of the note's
// Claude-visible text before it (4,294,967,295 when more), which Claude can
// pass as the position of an edit.
struct ClaudeSelection {
  std::string note_id;
  std::string stack;
  std::string text;
  std::uint32_t at = 0;
};
// A sentence for Claude, answered as a success so Claude can relay it.
struct ClaudeSelectionMessage {
  std::string sentence;
};
using ClaudeSelectionAnswer = std::variant<ClaudeSelection, ClaudeSelectionMessage>;

// `connection_off` while the Claude connection is off; `claude_note_changed`
// when the note's text is no longer what the page marked.
[[nodiscard]] Result<ClaudeSelectionAnswer> claude_read_selection(const Store& store, const SelectionInput& input);

}  // namespace quillory
