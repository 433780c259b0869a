// The end-of-run tidy transaction.
#include "core/sync/cycle/catch_up_tidy.h"

#include <chrono>

#include "core/store/change_log/change_log_rows.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/store/sync_tables/sync_held_rows.h"
#include "core/store/sync_tables/sync_note_away_rows.h"
#include "core/store/sync_tables/sync_note_rows.h"

namespace quillory {

namespace {

constexpr auto kOldTombstone = std::chrono::seconds{2'592'000};

}  // namespace

Status sync_catch_up_tidy(const Store& store, bool caught_up, std::string_view stack_id, Timestamp now) {
  return store_write(store, [&](Connection& c) -> Status {
    // These steps take no stack id: they tidy the rows of the whole store, whichever stack the run
    // was for. The first failure returns at once and undoes the steps before it.
    QUILLORY_TRY(change_log_drop_unsynced(c));
    QUILLORY_TRY(change_log_drop_covered(c));
    QUILLORY_TRY(sync_note_rows_drop_gone_stacks(c));
    QUILLORY_TRY(sync_held_rows_drop_orphans(c));
    QUILLORY_TRY(sync_blob_rows_drop_unsynced(c));
    QUILLORY_TRY(sync_note_away_drop_stale(c));
    // The only step bound to the run's stack. It is skipped after an incomplete run, which leaves
    // the bases whole while peers may still have unread versions.
    if (caught_up) QUILLORY_TRY(sync_note_bases_shrink_old(c, stack_id, now - kOldTombstone));
    return {};
  });
}

}  // namespace quillory
