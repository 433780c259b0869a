// The JSON form of the backup settings, and their load and store.
#include "core/settings/backup_settings.h"

#include <algorithm>
#include <utility>

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_writer.h"
#include "core/store/settings_table.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kBackupsKey = "backups";

// One field list serves both directions. Its order is the order members are written in and also
// the positions of the array form, so ["off"] sets the schedule; moving a field changes the
// meaning of arrays. The static record is built once, on the first call.
const JsonRecord<BackupSettings>& backup_record() {
  static const JsonRecord<BackupSettings> record(
      "BackupSettings", {
                            json_field("schedule", &BackupSettings::schedule).defaulted(),
                            json_field("keepDaily", &BackupSettings::keep_daily).defaulted(),
                            json_field("keepWeekly", &BackupSettings::keep_weekly).defaulted(),
                            json_field("mirrorFolder", &BackupSettings::mirror_folder).defaulted(),
                            json_field("lastSnapshotDay", &BackupSettings::last_snapshot_day).defaulted(),
                        });
  return record;
}

// For example, 0 becomes 1 and 1000 becomes 366. Parsing does not apply this, so a parsed record
// can still hold 0.
std::uint32_t clamp_kept(std::uint32_t count) { return std::clamp(count, kMinKeptSnapshots, kMaxKeptSnapshots); }

}  // namespace

void backup_settings_write_json(const BackupSettings& settings, std::string& out) {
  JsonWriter w;
  backup_record().write(w, settings);
  out += w.text();
}

JsonStatus json_read(const JsonView& v, BackupSettings& out) { return backup_record().read(v, out); }

JsonResult<BackupSettings> json_parse_backup_settings(std::string_view text) {
  auto doc = JsonDocument::parse(text);
  if (!doc) return json_fail(std::move(doc.error()));
  BackupSettings out;
  // `out` may be partly filled when the read fails, so the error is returned in its place.
  if (auto st = json_read(doc->root(), out); !st) return json_fail(std::move(st.error()));
  return out;
}

Result<BackupSettings> backup_settings_load(Connection& conn) {
  // Read as text rather than as a generic value: the record's reader refuses
  // a repeated key, which a generic value would have already dropped.
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_text(conn, kBackupsKey));
  BackupSettings settings;
  // With no row, or with text that fails to parse, `settings` keeps all its defaults.
  // {"schedule":"off","keepDaily":-1} therefore loads as daily and 14, not as off.
  if (stored) {
    if (auto parsed = json_parse_backup_settings(*stored)) settings = std::move(*parsed);
  }
  settings.keep_daily = clamp_kept(settings.keep_daily);
  settings.keep_weekly = clamp_kept(settings.keep_weekly);
  return settings;
}

Status backup_settings_store(Connection& conn, const BackupSettings& settings) {
  std::string text;
  // The default record takes 93 characters, so this usually spares a regrowth; longer text still
  // fits.
  text.reserve(128);
  backup_settings_write_json(settings, text);
  // The whole row is replaced, and the counts go in as given, since clamping happens on load.
  return settings_put_json(conn, kBackupsKey, text);
}

}  // namespace quillory
