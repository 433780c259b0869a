// A file's import written in several transactions, and how readers keep it
// unseen until it is whole.
//
// The notes of such a file are written under the file's pending mark (their
// `import_mark`) while the mark's row in `import_pending` exists. Every reader
// that lists notes, counts them or hands them on (stream, search, smart
// stacks, stack counts, sync, Claude, export, re-import matching) skips them
// with QUILLORY_NOTE_SHOWN, and every reader of the change log skips their
// rows with QUILLORY_PENDING_NOTE_IDS. Deleting the mark's row, one row in one
// short transaction, shows all of the file's notes at once; a note keeps its
// spent mark afterwards, which no reader heeds since no mark id is ever used
// twice (AUTOINCREMENT).
//
// The rows are written and discarded by core/store/notes/import_pending_rows.h;
// a mark left by a process that stopped midway is discarded when the
// application opens the store, and a snapshot's copy drops every pending note
// before it is kept (core/opening).
#pragma once

// The ids of the notes under a mark still pending (as a sub-select).
#define QUILLORY_PENDING_NOTE_IDS "SELECT id FROM notes WHERE import_mark IN (SELECT id FROM import_pending)"

// True for a note of the notes alias `n` that is not pending.
#define QUILLORY_NOTE_SHOWN(n) \
  "(" n ".import_mark IS NULL OR " n ".import_mark NOT IN (SELECT id FROM import_pending))"

// The number of pending notes in the stack whose id is the SQL `stack`, to
// take from a count that an index answers alone.
#define QUILLORY_PENDING_IN_STACK(stack)                                                          \
  "(SELECT count(*) FROM import_pending p JOIN notes pn INDEXED BY idx_notes_import_mark ON " \
  "pn.import_mark = p.id AND pn.stack_id = " stack ")"
