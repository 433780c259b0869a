// Backup answers: exact texts and key orders, with the absent values written
// as null.
#include "desktop/payloads/answers/backup_answers.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// Returned by value, so a test can alter its copy without touching the others. Its fields and
// kDailyText must be kept in step.
Snapshot daily() {
  return Snapshot{.id = "2024-03-01",
                  .path = "/d/backups/2024-03-01",
                  .kind = SnapshotKind::daily,
                  .taken_at = at("2024-03-01T02:00:00.000Z"),
                  .bytes = 4096,
                  .note_count = 12,
                  .attachment_count = 1,
                  .warning = std::nullopt};
}
// Reused inside the list and restore rows, which shows that a nested snapshot is written exactly
// like one on its own.
constexpr const char* kDailyText =
    R"({"id":"2024-03-01","path":"/d/backups/2024-03-01","kind":"daily","takenAt":"2024-03-01T02:00:00.000Z",)"
    R"("bytes":4096,"noteCount":12,"attachmentCount":1,"warning":null})";

TEST(BackupAnswers, SnapshotsRetentionAndRestore) {
  // The reverse of daily() in its optional fields: no time but a warning. Between the two, both
  // fields are checked as a value and as null.
  Snapshot untimed{.id = "odd", .path = "/d/backups/odd", .kind = SnapshotKind::unrecognized,
                   .taken_at = std::nullopt, .bytes = 0, .note_count = 0, .attachment_count = 0,
                   .warning = "could not read it"};
  // Differs from daily() in the kind alone, which is enough to expose a restore writer that
  // swapped its two snapshots.
  Snapshot pre = daily();
  pre.kind = SnapshotKind::pre_restore;

  // Taken together the rows write all five snapshot kinds, so a name table out of step with its
  // enum fails here; of the retention reasons two are written, the fifth name and the last. The
  // settings row also pins the defaults of a fresh BackupSettings, 14 daily and 8 weekly, so
  // changing those means changing this text. The last row shows that an absent record is a bare
  // null and not an empty object.
  expect_cases({
      {"snapshot", json_to_string(daily()), kDailyText},
      {"snapshot without a time", json_to_string(untimed),
       R"({"id":"odd","path":"/d/backups/odd","kind":"unrecognized","takenAt":null,"bytes":0,"noteCount":0,)"
       R"("attachmentCount":0,"warning":"could not read it"})"},
      {"snapshot list", json_to_string(std::vector<Snapshot>{daily()}), std::string("[") + kDailyText + "]"},
      {"retention", json_to_string(RetentionResult{{"2024-01-01"}, {"junk"},
                                                    {RetentionRow{"a", SnapshotKind::pre_migration, RetentionReason::pre_migration_leftover},
                                                     RetentionRow{"b", SnapshotKind::pre_import, RetentionReason::could_not_be_deleted}}}),
       R"({"removed":["2024-01-01"],"unrecognized":["junk"],"kept":[)"
       R"({"id":"a","kind":"preMigration","reason":"preMigrationLeftover"},)"
       R"({"id":"b","kind":"preImport","reason":"couldNotBeDeleted"}]})"},
      {"restore without a warning", json_to_string(RestoreResult{daily(), pre, std::nullopt}),
       std::string(R"({"snapshot":)") + kDailyText +
           R"(,"preRestore":{"id":"2024-03-01","path":"/d/backups/2024-03-01","kind":"preRestore",)"
           R"("takenAt":"2024-03-01T02:00:00.000Z","bytes":4096,"noteCount":12,"attachmentCount":1,"warning":null},)"
           R"("warning":null})"},
      {"backup settings by their own writer", json_to_string(BackupSettings{}),
       R"({"schedule":"daily","keepDaily":14,"keepWeekly":8,"mirrorFolder":null,"lastSnapshotDay":null})"},
      {"no mirror folder picked", json_to_string(std::optional<BackupSettings>{}), "null"},
  });
}

}  // namespace
}  // namespace quillory
