// The end-of-run tidy transaction.
#include "core/sync/cycle/catch_up_tidy.h"

#include <chrono>

#include "core/store/query.h"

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

constexpr std::string_view kShrinkOldBases =
    "UPDATE sync_note SET base = CASE WHEN json_extract(base, '$.body.withdrawn') = 1 OR json_type(base, "
    "'$.body.sealed') IS NOT NULL THEN ?4 ELSE ?3 END, local_hash = NULL WHERE stack_id = ?1 AND file_ref IS NULL "
    "AND NOT EXISTS (SELECT 1 FROM notes WHERE notes.id = sync_note.note_id) AND CASE WHEN json_valid(base) THEN "
    "json_extract(base, '$.lifecycle.tombstone') = 1 AND json_extract(base, '$.lifecycle.stamp.hlc') <= ?2 ELSE 0 "
    "END";

}  // namespace

Status sync_catch_up_tidy(const Store& store, bool caught_up, std::string_view stack_id, Timestamp now) {
  return store_write(store, [&](Connection& c) -> Status {
    QUILLORY_TRY(exec(c, kDropUnsyncedRows, {2, "catch_up"}));
    QUILLORY_TRY(exec(c, kDropCoveredRows, {}));
    QUILLORY_TRY(exec(c, "DELETE FROM sync_note WHERE stack_id NOT IN (SELECT id FROM stacks)", {}));
    QUILLORY_TRY(exec(c, "DELETE FROM sync_held WHERE note_id NOT IN (SELECT id FROM notes)", {}));
    QUILLORY_TRY(exec(c, kDropUnsyncedBlobs, {}));
    if (caught_up) {
      const Timestamp cutoff = now - kOldTombstone;
      QUILLORY_TRY(exec(c, kShrinkOldBases, {stack_id, time_format_stamp(cutoff), "", "sealed"}));
    }
    return {};
  });
}

}  // namespace quillory
