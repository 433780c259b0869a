// The answers of the backup screen and of the theme commands: snapshots, what
// a retention run removed and kept, a restore, the theme catalog with the
// themes it skipped, tickets of a theme about to be installed or being edited,
// what uses a theme, and the theme shelf's listing.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. The backup settings are written by the core's writer of the record
// (core/settings/backup_settings.h) and the theme manifest by its own
// (desktop/payloads/shared_records.h), since the page sends both back.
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
#include "desktop/payloads/shared_records.h"
#include "desktop/payloads/wire_enums.h"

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

// A theme's ground colour text for each mode, as the catalog gives it.
struct ThemeGround {
  std::optional<std::string> light;
  std::optional<std::string> dark;
};

struct ThemeEntry {
  std::string id;
  std::string name;
  std::string css;
  ThemeGround ground;
  std::optional<ThemeManifest> metadata;
  bool legacy = false;
};

// An installed theme the catalog does not offer, and what is wrong with it.
struct SkippedTheme {
  std::string id;
  std::string problem;
};
using ThemeSkip = SkippedTheme;

struct InstalledThemes {
  std::vector<ThemeEntry> themes;
  std::vector<SkippedTheme> skipped;
  std::vector<std::string> added;  // catalogue themes the user added
};

// A theme package examined before install.
struct ThemePreview {
  ThemeManifest manifest;
  bool collision = false;  // a theme with this id is installed
  bool built_in = false;   // the id is a built-in theme's
};
using ThemeImportPreview = ThemePreview;

// A theme prepared for installing; `ticket` is passed back to install or cancel.
struct ThemeShelfTicket {
  std::string ticket;
  ThemePreview preview;
};

// An edit begun on a theme; `ticket` is passed back to preview, save or cancel.
struct ThemeEditTicket {
  std::string ticket;
  ThemeManifest manifest;
  std::string css;
};

// The style sheet compiled from an edited manifest, for previewing.
struct ThemeCss {
  std::string css;
};

// A stack that wears a theme.
struct ThemeStackRef {
  std::string id;
  std::string name;
  bool archived = false;
};

// What uses a theme: the application-wide appearance and the stacks.
struct ThemeReferences {
  bool app = false;
  std::vector<ThemeStackRef> stacks;
};

struct ThemeShelfEntry {
  std::string id;
  std::string name;
  std::string feel;
  std::uint64_t bytes = 0;
  ShelfEntryState state = ShelfEntryState::available;
  bool catalog = false;
};

// The backup settings in their one form, the stored one.
void json_write(JsonWriter& w, const BackupSettings& v);
void json_write(JsonWriter& w, const Snapshot& v);
void json_write(JsonWriter& w, const RetentionRow& v);
void json_write(JsonWriter& w, const RetentionResult& v);
void json_write(JsonWriter& w, const RestoreResult& v);
void json_write(JsonWriter& w, const ThemeGround& v);
void json_write(JsonWriter& w, const ThemeEntry& v);
void json_write(JsonWriter& w, const SkippedTheme& v);
void json_write(JsonWriter& w, const InstalledThemes& v);
void json_write(JsonWriter& w, const ThemePreview& v);
void json_write(JsonWriter& w, const ThemeShelfTicket& v);
void json_write(JsonWriter& w, const ThemeEditTicket& v);
void json_write(JsonWriter& w, const ThemeCss& v);
void json_write(JsonWriter& w, const ThemeStackRef& v);
void json_write(JsonWriter& w, const ThemeReferences& v);
void json_write(JsonWriter& w, const ThemeShelfEntry& v);

}  // namespace quillory
