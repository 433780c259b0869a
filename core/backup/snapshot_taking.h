// Taking snapshots of the open store: on request, once per local day, after
// notes were sealed (replacing the snapshots of the last day, which hold
// them in the clear), and by other callers with their own prefix.
//
// A daily snapshot ("quillory-") is also copied into the mirror sub-folder
// when a mirror folder is set: written there as "incomplete-NAME" and renamed
// when whole. Retention runs after every snapshot, and in the mirror after a
// mirror copy; neither it nor the mirror copy ever fails the snapshot: a
// failed mirror copy becomes the snapshot's warning.
//
// The connection lock is held only while the database is copied.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/settings/backup_settings.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

[[nodiscard]] Result<Snapshot> backup_snapshot_take(const Store& store, const BackupSettings& settings,
                                                    std::string_view prefix);

// A "quillory-" snapshot now, whatever the schedule; the last snapshot day stays.
[[nodiscard]] Result<Snapshot> backup_snapshot_now(const Store& store);

// The daily snapshot, unless the schedule is off or one was taken on the
// local day of `local_now` already; then records that day.
[[nodiscard]] Result<std::optional<Snapshot>> backup_daily_check(const Store& store, const DateTime& local_now);

// After a seal: removes the pre-import snapshots of the last 86,400 seconds,
// and when there was any of those or a daily snapshot in that time takes a
// new daily snapshot and removes those daily ones (in the mirror sub-folder
// too, ignoring failures there). None when nothing needed replacing.
[[nodiscard]] Result<std::optional<Snapshot>> backup_replace_recent(const Store& store);

// The day text of a local date-time: YYYY-MM-DD.
[[nodiscard]] std::string backup_local_day(const DateTime& local_now);

}  // namespace quillory
