// Retention: which entries of a snapshot folder stay, removing the rest.
//
// Daily snapshots thin out from one per UTC day (keepDaily days back from the
// newest) to one per ISO week (keepWeekly further weeks) and then go; the two
// newest pre-restore and the two newest pre-import snapshots stay as undo
// points; pre-migration snapshots from before this process first opened the
// store go; entries whose names are no snapshot names stay untouched. In a
// mirror folder every pre-restore, pre-import and pre-migration snapshot
// stays. Folders "incomplete-" + a snapshot name whose name and contents are
// over an hour old were abandoned by their writer and are removed first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

enum class RetentionReason : std::uint8_t {
  newest, daily_window, weekly_window, undo_point, pre_migration_leftover, dated_in_the_future, unrecognized,
  could_not_be_deleted,
};

struct RetainedSnapshot {
  std::string id;
  SnapshotKind kind = SnapshotKind::daily;
  RetentionReason reason = RetentionReason::newest;
};

struct RetentionReport {
  std::vector<std::string> removed;       // entry order
  std::vector<std::string> unrecognized;  // entry order
  std::vector<RetainedSnapshot> kept;     // every entry still there, entry order
};

// `io` only when the folder cannot be listed.
[[nodiscard]] Result<RetentionReport> backup_retention(const std::filesystem::path& folder, std::uint32_t keep_daily,
                                                       std::uint32_t keep_weekly, Timestamp now, Timestamp since,
                                                       bool mirror);

// Retention of `backups` by the stored settings at the current time, then of
// the mirror sub-folder when one is set (its outcome dropped). Answers the
// report of `backups`.
[[nodiscard]] Result<RetentionReport> backup_apply_retention(const Store& store);

}  // namespace quillory
