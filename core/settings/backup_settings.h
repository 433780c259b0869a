// Backup settings: whether the daily snapshot runs, how many daily and weekly
// snapshots are kept, the mirror folder, and the local day of the last daily
// snapshot. Stored under settings key "backups" by their own writer, with
// every member present and in declaration order:
//   {"schedule":"daily","keepDaily":14,"keepWeekly":8,"mirrorFolder":null,"lastSnapshotDay":null}
//
// The reader takes the object (keys in any order, unknown keys skipped, a
// repeated key refused, a missing key defaulted) or the array of up to five
// members in declaration order. Loading from the store never fails on a stored
// value: one that cannot be read gives the defaults, and the two counts are
// clamped into 1 to 366. Pure functions apart from load and store, which run on
// the caller's connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/settings/settings_enums.h"
#include "core/store/connection.h"

namespace quillory {

inline constexpr std::uint32_t kMinKeptSnapshots = 1;
inline constexpr std::uint32_t kMaxKeptSnapshots = 366;

struct BackupSettings {
  BackupSchedule schedule = BackupSchedule::daily;
  std::uint32_t keep_daily = 14;
  std::uint32_t keep_weekly = 8;
  std::optional<std::string> mirror_folder;      // none: no mirror copy
  std::optional<std::string> last_snapshot_day;  // YYYY-MM-DD, local; none before the first

  bool operator==(const BackupSettings&) const = default;
};

// Appends the record's compact JSON object to `out`.
void backup_settings_write_json(const BackupSettings& settings, std::string& out);

// Reads the record from a value (the page's argument) or from text.
[[nodiscard]] JsonStatus json_read(const JsonView& v, BackupSettings& out);

// Reads a whole stored text; the JSON reader's error on failure.
[[nodiscard]] JsonResult<BackupSettings> json_parse_backup_settings(std::string_view text);

// The stored record: no row or an unreadable text gives the defaults; the
// counts are clamped into 1 to 366. Only a database failure is an error.
[[nodiscard]] Result<BackupSettings> backup_settings_load(Connection& conn);

// Stores the record under "backups".
[[nodiscard]] Status backup_settings_store(Connection& conn, const BackupSettings& settings);

}  // namespace quillory
