/*
 * Chooses the Claude-visible text by the kind and html read back from the store, testing for a
 * secret first so that no prepared text can take the place of the mask.
 */
#include "core/notes/claude_text_refresh.h"

#include "core/claude/claude_text.h"
#include "core/store/notes/claude_text_rows.h"

namespace quillory {

Status claude_text_refresh_note(Connection& conn, std::string_view note_id, const PreparedBody* prepared) {
  QUILLORY_TRY_ASSIGN(auto stored, claude_text_source_read(conn, note_id));
  if (!stored) return {};
  ClaudeText text;
  if (stored->kind == Kind::secret) {
    // Claude never reads any of a secret's text.
    text = claude_text_for_secret();
  } else if (prepared != nullptr && prepared->claude && prepared->html == stored->html) {
    // The prepared text belongs to its own html, so it is reused only on an exact match.
    text = *prepared->claude;
  } else {
    text = body_claude_text(stored->html);
  }
  return body_set_claude_text(conn, note_id, text.text, text.mask);
}

}  // namespace quillory
