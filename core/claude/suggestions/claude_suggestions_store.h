// Claude's suggestions as the user answers them: listing a note's pending
// suggestions (dropping stale ones), accepting an edit (with undo), discarding
// an edit, dismissing tags, and adding one or all suggested tags.
//
// Each operation takes the open store and runs under its connection lock;
// every change runs in one write transaction, rolled back on any error. Only
// the deletions named below commit on their own before a refusal. Any thread
// of the blocking pool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/claude/claude_records.h"
#include "core/errors/errors.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"

namespace quillory {

struct ClaudeSuggestionList {
  std::vector<ClaudeSuggestion> suggestions;  // an edit first, then tags
  bool removed = false;                       // stale rows were deleted
};

struct ClaudeEditAccepted {
  Note note;
  EditUndo undo;
};

// The note's suggestions that still apply. An edit whose payload does not
// read, whose note is gone or secret, or whose anchor no longer stands
// exactly once in the note's text is stale, as is a tags row whose payload
// does not read; stale rows are deleted.
[[nodiscard]] Result<ClaudeSuggestionList> claude_suggestions_list(const Store& store, std::string_view note_id);

// Applies the edit to the note's body, at most three tries while the note
// keeps changing. `suggestion_changed` (no such edit), `claude_edit_changed`
// (the note has no usable body any more, the edit no longer fits, or the
// note changed in all three tries: the suggestion is deleted),
// `claude_edit_failed` (the body can't take the edit: the suggestion stays).
[[nodiscard]] Result<ClaudeEditAccepted> claude_suggestion_accept(const Store& store, std::string_view id);

// Puts the body back as it was before the accept and the suggestion back
// under its old id (unless Claude has made a new edit suggestion since).
// `claude_undo_changed` when the body changed after the accept, or the note
// is sealed or secret.
[[nodiscard]] Result<Note> claude_suggestion_undo(const Store& store, const EditUndo& undo);

// `suggestion_changed` when there is no edit (discard) or tags (dismiss)
// suggestion of that id.
[[nodiscard]] Status claude_suggestion_discard(const Store& store, std::string_view id);
[[nodiscard]] Status claude_suggestion_dismiss(const Store& store, std::string_view id);

// Adds one suggested name (found trimmed, ASCII case ignored, added as
// stored) or all of them to the note's tags. `suggestion_changed` when the
// suggestion or the name is gone.
[[nodiscard]] Result<Note> claude_suggestion_add_tag(const Store& store, std::string_view id, std::string_view name);
[[nodiscard]] Result<Note> claude_suggestion_add_all(const Store& store, std::string_view id);

}  // namespace quillory
