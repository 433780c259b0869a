// Claiming due reminders and finding the next one.
#include "core/reminders/due_reminders.h"

#include <string>
#include <utility>

#include "core/settings/detection_settings.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// A missing settings row gives no row, while a row without the key gives one NULL; the claim reads
// either as having no bound.
constexpr std::string_view kBound =
    "SELECT json_extract(json,'$.remindersSince') FROM settings WHERE key='detection'";
// Both time limits are inclusive, and a NULL due_at fails the comparisons. The last NOT EXISTS
// compares the due time as well as the note id, so a delivery row for an old due time does not
// hide a note whose due time has moved.
constexpr std::string_view kFindDue =
    "SELECT n.id,n.due_at FROM notes n JOIN stacks s ON s.id=n.stack_id WHERE n.kind='todo' AND n.due_at>=?1 AND "
    "n.due_at<=?2 AND " QUILLORY_NOTE_SHOWN("n") " AND n.checked_at IS NULL AND n.archived_at IS NULL AND "
    "n.deleted_at IS NULL AND s.archived_at IS "
    "NULL AND NOT EXISTS(SELECT 1 FROM vault_entries v WHERE v.note_id=n.id) AND NOT EXISTS(SELECT 1 FROM "
    "reminder_deliveries d WHERE d.note_id=n.id AND d.due_at=n.due_at) ORDER BY n.due_at,n.id LIMIT 1";
constexpr std::string_view kRecord = "INSERT INTO reminder_deliveries(note_id,due_at) VALUES(?1,?2)";
// The filter has to stay in step with kFindDue, apart from the upper time limit, or the planned
// wake-up would differ from what a claim finds. Without remindersSince the comparison is NULL and
// no note qualifies.
constexpr std::string_view kNextDue =
    "SELECT MIN(n.due_at) FROM notes n JOIN stacks s ON s.id=n.stack_id WHERE n.kind='todo' AND "
    QUILLORY_NOTE_SHOWN("n") " AND n.due_at>=json_extract((SELECT json FROM settings WHERE key='detection'),"
    "'$.remindersSince') AND n.checked_at "
    "IS NULL AND n.archived_at IS NULL AND n.deleted_at IS NULL AND s.archived_at IS NULL AND NOT EXISTS(SELECT 1 "
    "FROM vault_entries v WHERE v.note_id=n.id) AND NOT EXISTS(SELECT 1 FROM reminder_deliveries d WHERE "
    "d.note_id=n.id AND d.due_at=n.due_at)";

}  // namespace

Result<bool> reminder_claim_due(const Store& store, Timestamp now) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto settings, detection_settings_load(conn));
    if (!settings.reminders) return false;

    // Two layers of absence are kept apart here: the outer optional is empty when there is no row,
    // the inner one when the row holds no text.
    QUILLORY_TRY_ASSIGN(auto bound_text,
                        absent_if_no_row(query_row(conn, kBound, {}, [](const Row& r) { return r.lenient_text(0); })));
    if (!bound_text || !*bound_text) return false;
    // Parsing first turns an unreadable bound such as "soon" into a plain false instead of letting
    // it reach the query.
    auto bound = time_parse_stamp(**bound_text);
    if (!bound) return false;

    QUILLORY_TRY_ASSIGN(auto due,
                        absent_if_no_row(query_row(conn, kFindDue, {*bound, now},
                                                   [](const Row& r) -> SqlResult<std::pair<std::string, Timestamp>> {
                                                     QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                                     QUILLORY_TRY_ASSIGN(auto at, r.stamp(1));
                                                     return std::pair{std::move(id), at};
                                                   })));
    if (!due) return false;
    // The stored time is the note's own due time, not `now`, because kFindDue matches delivery
    // rows on that exact value.
    QUILLORY_TRY(execute(conn, kRecord, {due->first, due->second}));
    return true;
  });
}

Result<std::optional<Timestamp>> reminder_next_due_read(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<std::optional<Timestamp>> {
    QUILLORY_TRY_ASSIGN(auto settings, detection_settings_load(conn));
    if (!settings.reminders) return std::optional<Timestamp>();
    // An aggregate without GROUP BY yields one row even when nothing matches, so no absent-row
    // handling is needed; its NULL becomes none.
    QUILLORY_TRY_ASSIGN(auto next, query_row(conn, kNextDue, {}, [](const Row& r) { return r.lenient_stamp_text(0); }));
    return next;
  });
}

}  // namespace quillory
