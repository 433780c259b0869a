// Taking snapshots.
#include "core/backup/snapshot_taking.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_retention.h"
#include "core/opening/snapshot_copy_scrub.h"
#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_finish.h"
#include "core/store/snapshots/snapshot_listing.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_writer.h"
#include "core/store/store_open.h"

namespace quillory {

namespace {

// Copies a finished snapshot into the mirror sub-folder, under an unfinished
// name until it is whole. The mirror folder itself must exist: a drive that
// is not plugged in must not turn into a local folder of that name.
Status mirror_copy(const std::filesystem::path& snapshot, const std::filesystem::path& mirror_folder,
                   const std::filesystem::path& sub_folder, const std::string& id) {
  std::error_code ec;
  if (!std::filesystem::is_directory(mirror_folder, ec)) {
    // A path that exists but is no directory leaves ec clear, so ENOENT is reported for it.
    return fail(CoreError::io(IoError::from_errno(ec ? ec.value() : ENOENT)));
  }
  QUILLORY_TRY(backup_make_private_dir(sub_folder, true));
  // A copy that fails midway stays under this name, where a later retention run over the
  // sub-folder can clear it once it is old enough.
  const auto unfinished = sub_folder / (std::string(kIncompletePrefix) + id);
  (void)backup_remove_tree(unfinished);
  if (auto copied = backup_copy_tree(snapshot, unfinished); !copied) return fail(std::move(copied.error()));
  // The rename stays inside the sub-folder, so the final name appears only after the whole tree
  // has been copied.
  return backup_rename_with_retry(unfinished, sub_folder / id);
}

}  // namespace

// Gives the local calendar day, such as 2026-03-07. The daily check compares these strings,
// whereas retention counts in UTC days.
std::string backup_local_day(const DateTime& local_now) {
  using namespace std::chrono;
  const year_month_day ymd{floor<days>(local_now.local_seconds())};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

Result<Snapshot> backup_snapshot_take(const Store& store, const BackupSettings& settings, std::string_view prefix) {
  const Timestamp now = time_now_ms();
  // The lambda limits the lifetime of the connection guard to the writing step. Finishing,
  // retention and the mirror copy run after it is released.
  auto pending = [&]() -> Result<PendingSnapshot> {
    QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
    return backup_snapshot_write(guard->handle(), store.data_dir(), store_backups_dir(store), prefix, now,
                                 store_snapshot_copy_scrub);
  }();
  if (!pending) return fail(std::move(pending.error()));
  QUILLORY_TRY_ASSIGN(auto snapshot, backup_snapshot_finish(*pending));

  // The snapshot may be stamped later than now. Judged by now alone, it would be classed as dated
  // in the future instead of as the newest.
  const Timestamp later = std::max(now, snapshot.taken_at.value_or(now));
  (void)backup_retention(store_backups_dir(store), settings.keep_daily, settings.keep_weekly, later,
                         store_first_open_time().value_or(later), false);

  // Only daily snapshots are copied to the mirror; those taken with another prefix stay local.
  if (prefix == kDailyPrefix && settings.mirror_folder) {
    const auto sub_folder = backup_mirror_folder_name(store.data_dir(), *settings.mirror_folder);
    auto copied = mirror_copy(snapshot.path, *settings.mirror_folder, sub_folder, snapshot.id);
    // The mirror is thinned only once the new copy has arrived. A failed copy becomes a warning on
    // the snapshot, and the call still succeeds.
    if (copied) {
      (void)backup_retention(sub_folder, settings.keep_daily, settings.keep_weekly, later, later, true);
    } else {
      backup_warning_append(snapshot, "could not copy to the mirror folder: " +
                                          std::string(copied.error().user_message()));
    }
  }
  return snapshot;
}

Result<Snapshot> backup_snapshot_now(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto settings, backup_settings_read(store));
  // The stored last snapshot day is not updated here, so a daily check later the same day still
  // takes its own snapshot.
  return backup_snapshot_take(store, settings, kDailyPrefix);
}

Result<std::optional<Snapshot>> backup_daily_check(const Store& store, const DateTime& local_now) {
  QUILLORY_TRY_ASSIGN(auto settings, backup_settings_read(store));
  if (settings.schedule == BackupSchedule::off) return std::optional<Snapshot>();
  const std::string day = backup_local_day(local_now);
  // Any difference counts, not just a later day, so a clock set back to an earlier date also leads
  // to a snapshot.
  if (settings.last_snapshot_day == day) return std::optional<Snapshot>();
  QUILLORY_TRY_ASSIGN(auto snapshot, backup_snapshot_take(store, settings, kDailyPrefix));
  // Recorded only after the snapshot succeeded; a failed attempt leaves the old day in place and
  // the next check tries again.
  QUILLORY_TRY(backup_settings_set_last_day(store, day));
  return std::optional<Snapshot>(std::move(snapshot));
}

// Swaps the daily snapshots of the last 24 hours for one new snapshot and deletes recent
// pre-import ones. Returns an empty optional when there was nothing to replace.
Result<std::optional<Snapshot>> backup_replace_recent(const Store& store) {
  const Timestamp now = time_now_ms();
  const Timestamp cutoff = now - std::chrono::seconds(86'400);
  QUILLORY_TRY_ASSIGN(auto entries, backup_snapshot_entries(store_backups_dir(store)));
  std::vector<std::string> recent;
  bool pre_import_deleted = false;
  for (const auto& e : entries) {
    // Only the names are collected here. Deletion waits until the new snapshot exists, so a failed
    // take leaves these in place.
    if (e.kind == SnapshotKind::daily && *e.time >= cutoff && *e.time <= now) recent.push_back(e.name);
  }
  for (const auto& e : entries) {
    // The deletion is the last operand, so it runs only for matching entries, and only a
    // successful one sets the flag.
    if (e.kind == SnapshotKind::pre_import && *e.time >= cutoff && backup_delete_snapshot(store, e.name)) {
      pre_import_deleted = true;
    }
  }
  if (recent.empty() && !pre_import_deleted) return std::optional<Snapshot>();
  QUILLORY_TRY_ASSIGN(auto settings, backup_settings_read(store));
  QUILLORY_TRY_ASSIGN(auto snapshot, backup_snapshot_take(store, settings, kDailyPrefix));
  for (const auto& name : recent) {
    // Keeps the new snapshot from being deleted should its id equal a collected name. Retention
    // inside the take may already have removed some others, so failed deletions are ignored.
    if (name == snapshot.id) continue;
    (void)backup_delete_snapshot(store, name);
    // The mirror's copies hold the sealed notes in the clear as well.
    if (settings.mirror_folder) {
      (void)backup_snapshot_discard(backup_mirror_folder_name(store.data_dir(), *settings.mirror_folder) / name);
    }
  }
  return std::optional<Snapshot>(std::move(snapshot));
}

}  // namespace quillory
