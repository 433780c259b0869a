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

#include "core/backup/snapshot_retention.h"
#include "core/json/json_writer.h"
#include "core/settings/backup_settings.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/time/time.h"

namespace quillory {

// The core's records, written as they are: a snapshot (SnapshotKind,
// Snapshot), and a retention run (RetentionReason, RetainedSnapshot,
// RetentionReport).
std::span<const std::string_view> json_enum_names(SnapshotKind);
std::span<const std::string_view> json_enum_names(RetentionReason);

using RetentionRow = RetainedSnapshot;
using RetentionKeep = RetentionRow;
using RetentionResult = RetentionReport;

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
