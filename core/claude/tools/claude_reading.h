// Claude's reading tools: the stacks Claude may see, searching their notes,
// reading notes by id and checking a note before it is opened. Each holds the
// store's connection lock for its read, opens no transaction and writes
// nothing; only Claude-visible text (every hidden value "••••") is answered,
// never a body's HTML or plain text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/claude/tools/claude_tool_records.h"
#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// At most this many notes in one get_notes, and this many characters of
// note text in its whole answer.
inline constexpr std::size_t kClaudeGetNotesMax = 20;
inline constexpr std::size_t kClaudeAnswerChars = 60000;

[[nodiscard]] Result<ClaudeStackList> claude_list_stacks(const Store& store);
// `claude_no_stack` when `stack` names no visible stack.
[[nodiscard]] Result<ClaudeSearchResult> claude_search_notes(const Store& store, const NoteSearch& search);
// `claude_too_many_notes` for more than 20 ids. A note whose text is not
// ready yet is answered with its text made now (not stored).
[[nodiscard]] Result<ClaudeNoteList> claude_get_notes(const Store& store, std::span<const std::string> ids);
// `claude_no_note` unless Claude can see the note.
[[nodiscard]] Status claude_open_note(const Store& store, std::string_view note_id);

}  // namespace quillory
