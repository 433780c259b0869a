// The answers of the backup screen: snapshots, what a retention run removed
// and kept, a restore, and the backup settings.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. The backup settings are written by the core's writer of the record
// (core/settings/backup_settings.h), since the page sends them back.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_writer.h"
#include "core/settings/backup_settings.h"
#include "core/time/time.h"

namespace quillory {

enum class SnapshotKind : std::uint8_t { daily, pre_migration, pre_restore, pre_import, unrecognized };
std::span<const std::string_view> json_enum_names(SnapshotKind);

// Why the retention rules kept a snapshot.
enum class RetentionReason : std::uint8_t {
  newest, daily_window, weekly_window, undo_point, pre_migration_leftover, dated_in_the_future, unrecognized,
  could_not_be_deleted,
};
std::span<const std::string_view> json_enum_names(RetentionReason);

struct Snapshot {
  std::string id;
  std::string path;
  SnapshotKind kind = SnapshotKind::daily;
  std::optional<Timestamp> taken_at;
  std::uint64_t bytes = 0;
  std::uint32_t note_count = 0;
  std::uint32_t attachment_count = 0;
  std::optional<std::string> warning;
};

struct RetentionRow {
  std::string id;
  SnapshotKind kind = SnapshotKind::daily;
  RetentionReason reason = RetentionReason::newest;
};
using RetentionKeep = RetentionRow;

struct RetentionResult {
  std::vector<std::string> removed;
  std::vector<std::string> unrecognized;
  std::vector<RetentionRow> kept;
};

struct RestoreResult {
  Snapshot snapshot;     // the one restored
  Snapshot pre_restore;  // taken of the store just before
  std::optional<std::string> warning;
};

// The backup settings in their one form, the stored one.
void json_write(JsonWriter& w, const BackupSettings& v);
void json_write(JsonWriter& w, const Snapshot& v);
void json_write(JsonWriter& w, const RetentionRow& v);
void json_write(JsonWriter& w, const RetentionResult& v);
void json_write(JsonWriter& w, const RestoreResult& v);

}  // namespace quillory
