// What Claude may see, written once as SQL text and pasted into every
// statement that reads for Claude, so that no read can drift from the rule:
//
// - a stack is visible when its Claude switch is on and it is not archived;
// - a note is visible when its stack is, and it is neither in the Trash nor
//   sealed in the Vault nor of a file still being imported (archived notes
//   are visible);
// - a tag is visible when a visible note carries it;
// - a body's Claude-visible text is ready when it is set and was made under
//   the current mask version, bound as ?1.
//
// The note condition names the note `n` and its stack `s`; the tag condition
// names the tag `t`. They are string-literal macros so that statements are
// whole constant texts.
#pragma once

#include "core/store/import_pending.h"

#define QUILLORY_CLAUDE_NOTE_VISIBLE                                                     \
  "s.claude = 1 AND s.archived_at IS NULL AND n.deleted_at IS NULL AND NOT EXISTS "     \
  "(SELECT 1 FROM vault_entries v WHERE v.note_id = n.id) AND " QUILLORY_NOTE_SHOWN("n")

#define QUILLORY_CLAUDE_TAG_VISIBLE                                                             \
  "EXISTS (SELECT 1 FROM note_tags nt JOIN notes n ON n.id = nt.note_id JOIN stacks s ON s.id = " \
  "n.stack_id WHERE nt.tag_id = t.id AND " QUILLORY_CLAUDE_NOTE_VISIBLE ")"

#define QUILLORY_CLAUDE_TEXT_READY "b.claude_text IS NOT NULL AND b.claude_mask = ?1"
