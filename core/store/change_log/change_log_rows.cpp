/*
 * Holds the SQL that appends, settles and tidies change-log rows. Appends share one column list
 * and differ in the condition that append_sql picks. The two tidy deletes decide from the current
 * stacks, notes and sync state, so their result depends on what the transaction has already
 * changed.
 */
#include "core/store/change_log/change_log_rows.h"

#include <string>

#include "core/store/change_log/change_log.h"
#include "core/store/import_pending.h"
#include "core/store/kept_query.h"

namespace quillory {

namespace {

#define QUILLORY_CHANGE_LOG_INSERT "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "

constexpr std::string_view kAppend = QUILLORY_CHANGE_LOG_INSERT "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// Any row of the note in that stack blocks the insert, including one with field bits or a
// "delete".
constexpr std::string_view kAppendUnlessRow =
    QUILLORY_CHANGE_LOG_INSERT "SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE NOT EXISTS "
    "(SELECT 1 FROM change_log WHERE note_id = ?1 AND stack_id = ?2)";
constexpr std::string_view kAppendIfBothExist =
    QUILLORY_CHANGE_LOG_INSERT "SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM notes WHERE id = ?1) AND "
    "EXISTS (SELECT 1 FROM stacks WHERE id = ?2)";

#undef QUILLORY_CHANGE_LOG_INSERT

// The tidy names the stacks that sync by this sub-select.
#define QUILLORY_SYNCED_STACKS "SELECT id FROM stacks WHERE sync <> 'off'"

// ?1 is the stack bit, 2, and ?2 is "catch_up". The NULL test stands apart because NOT IN yields
// NULL, not true, for a NULL stack. A purged note's row with mask 511 has the bit and finds no
// note in the stack, so it stays while the stack has a sync_stack row.
constexpr std::string_view kDropUnsyncedRows =
    "DELETE FROM change_log WHERE stack_id IS NULL OR (stack_id NOT IN (" QUILLORY_SYNCED_STACKS
    ") AND NOT (stack_id IN (SELECT stack_id FROM sync_stack) AND fields & ?1 <> 0 AND NOT EXISTS (SELECT 1 FROM "
    "notes n WHERE n.id = change_log.note_id AND n.stack_id = change_log.stack_id)) AND stack_id NOT IN (SELECT "
    "stack_id FROM sync_stack WHERE recover = ?2))";

// SQLite binds & tighter than =, so the mask test needs no brackets. A later row with fields 3
// covers an earlier 1, but a later 1 does not cover 3; a mark with fields 0 is covered by any
// later row of the same note, stack and op.
constexpr std::string_view kDropCoveredRows =
    "DELETE FROM change_log WHERE stack_id NOT IN (" QUILLORY_SYNCED_STACKS
    ") AND EXISTS (SELECT 1 FROM change_log newer WHERE newer.note_id = change_log.note_id AND newer.stack_id = "
    "change_log.stack_id AND newer.op = change_log.op AND newer.seq > change_log.seq AND newer.fields & "
    "change_log.fields = change_log.fields)";

#undef QUILLORY_SYNCED_STACKS

std::string_view append_sql(ChangeLogAppend when) {
  switch (when) {
    case ChangeLogAppend::unless_note_has_row_in_stack: return kAppendUnlessRow;
    case ChangeLogAppend::if_note_and_stack_exist: return kAppendIfBothExist;
    case ChangeLogAppend::always: break;
  }
  return kAppend;
}

}  // namespace

Status change_log_append(Connection& conn, Params values, ChangeLogAppend when) {
  // The changed-row count is dropped, so an insert skipped by its condition is also a success.
  QUILLORY_TRY(execute(conn, append_sql(when), values));
  return {};
}

Status change_log_forget_note(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM change_log WHERE note_id = ?1", {note_id});
}

Status change_log_drop_pending_in_copy(sqlite3* copy) {
  // This handle is a raw SQLite one, so the statement goes through sqlite3_exec and a failure is
  // turned into a core error by hand.
  const int rc = sqlite3_exec(copy, "DELETE FROM change_log WHERE note_id IN (" QUILLORY_PENDING_NOTE_IDS ")", nullptr,
                              nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(copy))));
  return {};
}

Status change_log_delete_seqs(Connection& conn, std::span<const std::int64_t> seqs) {
  if (seqs.empty()) return {};
  // The seqs travel as one bound JSON array: one statement for any number.
  std::string list = "[";
  // Seqs 3 and 7 become "[3,7]", which json_each turns back into one row per value.
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(seqs[i]);
  }
  list += ']';
  return exec(conn, "DELETE FROM change_log WHERE seq IN (SELECT value FROM json_each(?1))", {list});
}

Status change_log_drop_mark(Connection& conn, std::string_view note_id, std::string_view stack_id) {
  // The fields = 0 condition spares rows that record real changes to the same note and stack.
  return exec(conn, "DELETE FROM change_log WHERE note_id = ?1 AND stack_id = ?2 AND fields = 0", {note_id, stack_id});
}

Status change_log_clear(Connection& conn) { return exec(conn, "DELETE FROM change_log", {}); }

Status change_log_drop_unsynced(Connection& conn) {
  return kept_exec(conn, kDropUnsyncedRows, {change_fields::stack, "catch_up"});
}

Status change_log_drop_covered(Connection& conn) { return kept_exec(conn, kDropCoveredRows, {}); }

}  // namespace quillory
