// The end-of-run tidy transaction.
#include "core/sync/cycle/catch_up_tidy.h"

#include <chrono>

#include "core/store/query.h"
#include "core/sync/kept_query.h"
#include "core/store/sync_note_index_terms.h"

namespace quillory {

namespace {

constexpr auto kOldTombstone = std::chrono::seconds{2'592'000};

// Statements 1, 2 and 5 name the stacks that sync by this sub-select.
#define QUILLORY_SYNCED_STACKS "SELECT id FROM stacks WHERE sync <> 'off'"

constexpr std::string_view kDropUnsyncedRows =
    "DELETE FROM change_log WHERE stack_id IS NULL OR (stack_id NOT IN (" QUILLORY_SYNCED_STACKS
    ") AND NOT (stack_id IN (SELECT stack_id FROM sync_stack) AND fields & ?1 <> 0 AND NOT EXISTS (SELECT 1 FROM "
    "notes n WHERE n.id = change_log.note_id AND n.stack_id = change_log.stack_id)) AND stack_id NOT IN (SELECT "
    "stack_id FROM sync_stack WHERE recover = ?2))";

constexpr std::string_view kDropCoveredRows =
    "DELETE FROM change_log WHERE stack_id NOT IN (" QUILLORY_SYNCED_STACKS
    ") AND EXISTS (SELECT 1 FROM change_log newer WHERE newer.note_id = change_log.note_id AND newer.stack_id = "
    "change_log.stack_id AND newer.op = change_log.op AND newer.seq > change_log.seq AND newer.fields & "
    "change_log.fields = change_log.fields)";

constexpr std::string_view kDropUnsyncedBlobs = "DELETE FROM sync_blob WHERE stack_id NOT IN (" QUILLORY_SYNCED_STACKS ")";

#undef QUILLORY_SYNCED_STACKS

// The records of stacks that are gone. The stacks named in sync_note are
// found one by one on its primary key, so the statement costs the number of
// such stacks, not the number of records.
constexpr std::string_view kDropRecordsOfGoneStacks =
    "WITH RECURSIVE named(id) AS (SELECT min(stack_id) FROM sync_note UNION ALL SELECT (SELECT min(stack_id) FROM "
    "sync_note WHERE stack_id > named.id) FROM named WHERE named.id IS NOT NULL) DELETE FROM sync_note WHERE "
    "stack_id IN (SELECT id FROM named WHERE id IS NOT NULL AND id NOT IN (SELECT id FROM stacks))";

// Names in sync_note_away that no longer hold: the record lost its file or
// its note is back in the stack. (The schema's triggers name them again when
// that changes.)
constexpr std::string_view kDropStaleAwayNames =
    "DELETE FROM sync_note_away WHERE NOT EXISTS (SELECT 1 FROM sync_note sn WHERE sn.stack_id = "
    "sync_note_away.stack_id AND sn.note_id = sync_note_away.note_id AND sn.file_ref IS NOT NULL) OR EXISTS (SELECT "
    "1 FROM notes n WHERE n.id = sync_note_away.note_id AND n.stack_id = sync_note_away.stack_id)";

// The tombstone term, redundant with the CASE that follows it, lets the
// statement walk the index of deletion bases.
constexpr std::string_view kShrinkOldBases =
    "UPDATE sync_note SET base = CASE WHEN json_extract(base, '$.body.withdrawn') = 1 OR json_type(base, "
    "'$.body.sealed') IS NOT NULL THEN ?4 ELSE ?3 END, local_hash = NULL WHERE stack_id = ?1 AND file_ref IS NULL "
    "AND " QUILLORY_BASE_TOMBSTONE_TERM " AND NOT EXISTS (SELECT 1 FROM notes WHERE notes.id = sync_note.note_id) AND CASE WHEN json_valid(base) THEN "
    "json_extract(base, '$.lifecycle.tombstone') = 1 AND json_extract(base, '$.lifecycle.stamp.hlc') <= ?2 ELSE 0 "
    "END";

}  // namespace

Status sync_catch_up_tidy(const Store& store, bool caught_up, std::string_view stack_id, Timestamp now) {
  return store_write(store, [&](Connection& c) -> Status {
    QUILLORY_TRY(kept_exec(c, kDropUnsyncedRows, {2, "catch_up"}));
    QUILLORY_TRY(kept_exec(c, kDropCoveredRows, {}));
    QUILLORY_TRY(kept_exec(c, kDropRecordsOfGoneStacks, {}));
    QUILLORY_TRY(kept_exec(c, "DELETE FROM sync_held WHERE note_id NOT IN (SELECT id FROM notes)", {}));
    QUILLORY_TRY(kept_exec(c, kDropUnsyncedBlobs, {}));
    QUILLORY_TRY(kept_exec(c, kDropStaleAwayNames, {}));
    if (caught_up) {
      const Timestamp cutoff = now - kOldTombstone;
      QUILLORY_TRY(kept_exec(c, kShrinkOldBases, {stack_id, time_format_stamp(cutoff), "", "sealed"}));
    }
    return {};
  });
}

}  // namespace quillory
