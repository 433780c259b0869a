// The terms of the partial and expression indexes over `sync_note`, shared by
// the schema step that makes the indexes and by the sync reads that use them.
// SQLite uses such an index only when a query repeats its term exactly, so
// both sides take the text from here. Compile-time constants; no state.
//
// The own-file record (`file_ref`) is compact JSON that starts {"seq":N; its
// seq term reads N without parsing, and counts any other form as the largest
// seq so that a reader still looks at it. The flag term selects the records
// that a pass may act on whatever its floor: any other form, gone, superseded
// or purged. The tombstone term selects the bases that record a deletion and
// have no own file. Readers check every row they get in full.
#pragma once

// Whole SQL statements are built by string-literal concatenation, so these are macros.
#define QUILLORY_OWN_FILE_SEQ_TERM                                                                             \
  "(CASE WHEN substr(file_ref, 1, 7) = '{\"seq\":' THEN CAST(substr(file_ref, 8) AS INTEGER) ELSE " \
  "9223372036854775807 END)"

#define QUILLORY_OWN_FILE_FLAG_TERM                                                                     \
  "(substr(file_ref, 1, 7) <> '{\"seq\":' OR instr(file_ref, '\"gone\":true') > 0 OR instr(file_ref, " \
  "'\"superseded\":true') > 0 OR instr(file_ref, '\"purgedAt\"') > 0)"

#define QUILLORY_BASE_TOMBSTONE_TERM \
  "(CASE WHEN json_valid(base) THEN json_extract(base, '$.lifecycle.tombstone') = 1 ELSE 0 END)"
