// Snapshot retention.
#include "core/backup/snapshot_retention.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>

#include "core/backup/backup_settings_ops.h"
#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_listing.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/store_open.h"

namespace quillory {

namespace {

using namespace std::chrono;

// One second past the hour, because ages are floored to whole seconds first: 3600.9 s counts as
// 3600 and is still too young.
constexpr seconds kAbandonedAfter{3601};

// Uses lstat, so a symbolic link reports its own time, not its target's. Gives nullopt when the
// entry cannot be examined.
std::optional<Timestamp> modified_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Timestamp(duration_cast<milliseconds>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// A time ahead of now gives a negative age and so does not count as abandoned.
bool at_least_abandoned(Timestamp t, Timestamp now) { return floor<seconds>(now - t) >= kAbandonedAfter; }

// Phase 0: writers cut short leave "incomplete-" folders that nothing lists.
void clear_abandoned(const std::filesystem::path& folder, Timestamp now) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!backup_is_incomplete_name(name)) continue;
    if (it->symlink_status(ec).type() != std::filesystem::file_type::directory || ec) continue;
    // The parse result is dereferenced unchecked, so backup_is_incomplete_name must accept only
    // names whose remainder parses.
    const auto named = backup_snapshot_name_parse(std::string_view(name).substr(kIncompletePrefix.size()));
    if (!at_least_abandoned(named->time, now)) continue;
    // An old name is not enough, since a slow writer may still be filling the folder. The latest
    // time among the folder and its direct children decides.
    std::optional<Timestamp> newest = modified_at(it->path());
    std::error_code inner_ec;
    for (const auto& inner : std::filesystem::directory_iterator(it->path(), inner_ec)) {
      if (auto t = modified_at(inner.path()); t && (!newest || *t > *newest)) newest = t;
    }
    // When no modification time can be read, the name's age decides alone.
    if (!newest || at_least_abandoned(*newest, now)) (void)backup_remove_tree(it->path());
  }
}

// An ISO week belongs to the year that holds its Thursday. Friday 2027-01-01 moves back to
// Thursday 2026-12-31, which is 364 days into 2026, so the result is {2026, 53}.
std::pair<int, unsigned> iso_week(sys_days day) {
  const unsigned wd = weekday(day).iso_encoding();  // Monday 1 ... Sunday 7
  const sys_days thursday = day + days(4 - static_cast<int>(wd));
  const year iso_year = year_month_day(thursday).year();
  const auto week = static_cast<unsigned>((thursday - sys_days(iso_year / January / 1)).count() / 7 + 1);
  return {static_cast<int>(iso_year), week};
}

}  // namespace

Result<RetentionReport> backup_retention(const std::filesystem::path& folder, std::uint32_t keep_daily,
                                         std::uint32_t keep_weekly, Timestamp now, Timestamp since, bool mirror) {
  clear_abandoned(folder, now);
  QUILLORY_TRY_ASSIGN(auto entries, backup_snapshot_entries(folder));
  // An entry whose reason is still empty at the last loop gets deleted, so a new snapshot kind
  // must be given a reason to survive.
  std::vector<std::optional<RetentionReason>> reasons(entries.size());

  // Daily snapshots, newest first.
  std::optional<std::size_t> newest;
  std::optional<sys_days> reference;
  std::optional<sys_days> last_daily_day;
  std::optional<std::pair<int, unsigned>> last_week;
  std::uint32_t weeks = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.kind != SnapshotKind::daily) continue;
    const sys_days day = floor<days>(*e.time);
    // Set once, from the first daily entry, and capped at today so that a future-dated snapshot
    // cannot push the window forward and age the real ones out.
    if (!reference) reference = std::min(floor<days>(now), day);
    if (*e.time > now) {
      reasons[i] = RetentionReason::dated_in_the_future;
      continue;
    }
    if (!newest) newest = i;
    const auto age = (*reference - day).count();
    if (age < static_cast<std::int64_t>(keep_daily)) {
      // With the newest first, the first entry seen for a UTC day is its latest; earlier ones of
      // that day get no reason.
      if (last_daily_day != day) {
        reasons[i] = RetentionReason::daily_window;
        last_daily_day = day;
      }
      continue;
    }
    const auto week = iso_week(day);
    if (week == last_week) continue;
    // Tested only when a new week begins. Everything further on is older, so leaving the loop
    // marks the remaining daily snapshots for deletion.
    if (weeks == keep_weekly) break;
    reasons[i] = RetentionReason::weekly_window;
    last_week = week;
    ++weeks;
  }
  // Done last so that it overrides a window reason, and keeps one snapshot even when keep_daily
  // and keep_weekly are both 0.
  if (newest) reasons[*newest] = RetentionReason::newest;

  // The other kinds.
  int pre_restore = 0;
  int pre_import = 0;
  RetentionReport report;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    switch (e.kind) {
      case SnapshotKind::pre_migration:
        if (mirror || *e.time >= since) reasons[i] = RetentionReason::pre_migration_leftover;
        break;
      case SnapshotKind::pre_restore:
        if (mirror || pre_restore++ < 2) reasons[i] = RetentionReason::undo_point;
        break;
      case SnapshotKind::pre_import:
        if (mirror || pre_import++ < 2) reasons[i] = RetentionReason::undo_point;
        break;
      case SnapshotKind::unrecognized:
        reasons[i] = RetentionReason::unrecognized;
        report.unrecognized.push_back(e.name);
        break;
      case SnapshotKind::daily:
        break;
    }
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (!reasons[i]) {
      if (backup_snapshot_discard(e.path)) {
        report.removed.push_back(e.name);
        continue;
      }
      // A failed deletion is not an error of the run; the entry is reported as kept.
      reasons[i] = RetentionReason::could_not_be_deleted;
    }
    report.kept.push_back(RetainedSnapshot{e.name, e.kind, *reasons[i]});
  }
  return report;
}

Result<RetentionReport> backup_apply_retention(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto settings, backup_settings_read(store));
  const Timestamp now = time_now_ms();
  // If no first opening is recorded, now takes its place and pre-migration snapshots dated before
  // it go.
  const Timestamp since = store_first_open_time().value_or(now);
  QUILLORY_TRY_ASSIGN(auto report, backup_retention(store_backups_dir(store), settings.keep_daily,
                                                    settings.keep_weekly, now, since, false));
  if (settings.mirror_folder) {
    (void)backup_retention(backup_mirror_folder_name(store.data_dir(), *settings.mirror_folder), settings.keep_daily,
                           settings.keep_weekly, now, now, true);
  }
  return report;
}

}  // namespace quillory
