/*
 * Writes the per-stack sync records of notes in two separate parts: the base with its hash, put
 * into all rows of a note at once, and the file record, set per stack. Clearing file records
 * leaves the bases in place, and only rows without a file record can have their base shrunk.
 */
#include "core/store/sync_tables/sync_note_rows.h"

#include "core/store/kept_query.h"
#include "core/store/query.h"
#include "core/store/sync_note_index_terms.h"

namespace quillory {

namespace {

constexpr std::string_view kBaseUpdateAll = "UPDATE sync_note SET base = ?1, local_hash = ?2 WHERE note_id = ?3";
constexpr std::string_view kBaseInsert =
    "INSERT INTO sync_note (stack_id, note_id, base, local_hash) VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING";
constexpr std::string_view kFileRefSet = "UPDATE sync_note SET file_ref = ?1 WHERE stack_id = ?2 AND note_id = ?3";

// The stacks named in sync_note are found one by one on its primary key, so
// the statement costs the number of such stacks, not the number of records.
constexpr std::string_view kDropRecordsOfGoneStacks =
    "WITH RECURSIVE named(id) AS (SELECT min(stack_id) FROM sync_note UNION ALL SELECT (SELECT min(stack_id) FROM "
    "sync_note WHERE stack_id > named.id) FROM named WHERE named.id IS NOT NULL) DELETE FROM sync_note WHERE "
    "stack_id IN (SELECT id FROM named WHERE id IS NOT NULL AND id NOT IN (SELECT id FROM stacks))";

// The tombstone term, redundant with the CASE that follows it, lets the
// statement walk the index of deletion bases.
constexpr std::string_view kShrinkOldBases =
    "UPDATE sync_note SET base = CASE WHEN json_extract(base, '$.body.withdrawn') = 1 OR json_type(base, "
    "'$.body.sealed') IS NOT NULL THEN ?4 ELSE ?3 END, local_hash = NULL WHERE stack_id = ?1 AND file_ref IS NULL "
    "AND " QUILLORY_BASE_TOMBSTONE_TERM " AND NOT EXISTS (SELECT 1 FROM notes WHERE notes.id = sync_note.note_id) AND CASE WHEN json_valid(base) THEN "
    "json_extract(base, '$.lifecycle.tombstone') = 1 AND json_extract(base, '$.lifecycle.stamp.hlc') <= ?2 ELSE 0 "
    "END";

}  // namespace

// The update matches on the note alone, so a note with a row in stack A that is now put for stack
// B gets the new base in A too; the insert then adds B's row, or does nothing where the update has
// already set it.
Status sync_note_base_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                          std::string_view base, std::string_view hash) {
  QUILLORY_TRY(execute(conn, kBaseUpdateAll, {base, hash, note_id}));
  QUILLORY_TRY(execute(conn, kBaseInsert, {stack_id, note_id, base, hash}));
  return {};
}

Status sync_note_file_ref_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                              const std::optional<std::string>& file_ref) {
  QUILLORY_TRY(execute(conn, kFileRefSet, {file_ref, stack_id, note_id}));
  return {};
}

Status sync_note_file_refs_clear(Connection& conn, std::string_view stack_id) {
  return exec(conn, "UPDATE sync_note SET file_ref = NULL WHERE stack_id = ?1", {stack_id});
}

Status sync_note_file_refs_clear_all(Connection& conn) {
  return exec(conn, "UPDATE sync_note SET file_ref = NULL", {});
}

Status sync_note_rows_forget_stack(Connection& conn, std::string_view stack_id) {
  return exec(conn, "DELETE FROM sync_note WHERE stack_id = ?1", {stack_id});
}

// The recursion steps from one stack id to the next larger: rows under a, a, b give a, b, then
// NULL, which ends it and is filtered out because it names no stack.
Status sync_note_rows_drop_gone_stacks(Connection& conn) { return kept_exec(conn, kDropRecordsOfGoneStacks, {}); }

// CASE tests json_valid before json_extract runs, since extracting from malformed JSON is an error
// that would fail the whole update. The word sealed is not JSON, so a row reduced to it is not
// matched again.
Status sync_note_bases_shrink_old(Connection& conn, std::string_view stack_id, Timestamp cutoff) {
  return kept_exec(conn, kShrinkOldBases, {stack_id, time_format_stamp(cutoff), "", "sealed"});
}

}  // namespace quillory
