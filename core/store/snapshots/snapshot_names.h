// Snapshot names: a prefix giving the kind and a UTC stamp YYYYMMDD-HHMMSS,
// such as "quillory-20260307-090502". Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/store/snapshots/snapshot_records.h"
#include "core/time/time.h"

namespace quillory {

inline constexpr std::string_view kDailyPrefix = "quillory-";
inline constexpr std::string_view kPreMigrationPrefix = "pre-migration-";
inline constexpr std::string_view kPreRestorePrefix = "pre-restore-";
inline constexpr std::string_view kPreImportPrefix = "pre-import-";
// A folder being written (or being removed) carries this before its name.
inline constexpr std::string_view kIncompletePrefix = "incomplete-";

// The database file of a snapshot, and of the data folder.
inline constexpr std::string_view kSnapshotDatabase = "quillory.db";

// The stamp of `t` in UTC (seconds cut).
[[nodiscard]] std::string backup_snapshot_stamp(Timestamp t);

// The kind a writer's prefix gives: the three other prefixes their kinds,
// any other `daily`.
[[nodiscard]] SnapshotKind backup_kind_of_prefix(std::string_view prefix);

struct ParsedSnapshotName {
  SnapshotKind kind;
  Timestamp time;
};

// Kind and time of a snapshot name; none for any other text (a wrong prefix,
// length, separator, non-digit, impossible date or time).
[[nodiscard]] std::optional<ParsedSnapshotName> backup_snapshot_name_parse(std::string_view name);

// Whether `name` is "incomplete-" followed by a snapshot name.
[[nodiscard]] bool backup_is_incomplete_name(std::string_view name);

}  // namespace quillory
