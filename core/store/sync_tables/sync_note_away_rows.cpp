/*
 * Deletes a name on either of two grounds: no sync_note row with a file_ref exists for the same
 * stack and note, or a notes row places the note in that stack. A note found in another stack
 * keeps its name.
 */
#include "core/store/sync_tables/sync_note_away_rows.h"

#include "core/store/kept_query.h"

namespace quillory {

namespace {

// (The schema's triggers name them again when that changes.)
constexpr std::string_view kDropStaleAwayNames =
    "DELETE FROM sync_note_away WHERE NOT EXISTS (SELECT 1 FROM sync_note sn WHERE sn.stack_id = "
    "sync_note_away.stack_id AND sn.note_id = sync_note_away.note_id AND sn.file_ref IS NOT NULL) OR EXISTS (SELECT "
    "1 FROM notes n WHERE n.id = sync_note_away.note_id AND n.stack_id = sync_note_away.stack_id)";

}  // namespace

Status sync_note_away_drop_stale(Connection& conn) { return kept_exec(conn, kDropStaleAwayNames, {}); }

}  // namespace quillory
