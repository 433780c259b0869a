// The backup commands end to end through the headless shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/io/fsync_faults_test_support.h"
#include "core/store/settings_table.h"
#include "core/sync/device_identity.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/backups/backup_accessors.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

// The dialogs object is shared between the context and the test: a test scripts the next answer on
// it, runs the command, and can then look at the request the command made.
struct BackupCommandsTest : ::testing::Test, CommandFixture {
  std::shared_ptr<platform::HeadlessDialogs> dialogs = std::make_shared<platform::HeadlessDialogs>();
  BackupCommandsTest() { ctx->set_dialogs(dialogs); }
  fs::path data_dir() const { return dir.path() / "Quillory"; }
  std::string error_message(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(std::move(command), args);
    // A call that did not fail gives an empty text, so a comparison with the expected sentence
    // fails cleanly instead of throwing on a missing "message".
    if (a.kind != platform::Answer::Kind::error) return "";
    return nlohmann::json::parse(a.text).at("message").get<std::string>();
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      // A "data-changed" event is listed by its area and another event by its own name, so one
      // flat list shows both what was announced and in which order. The list grows until
      // clear_events is called.
      out.push_back(e.name == "data-changed" ? nlohmann::json::parse(e.payload)["area"].get<std::string>() : e.name);
    }
    return out;
  }
};

TEST_F(BackupCommandsTest, SettingsReadClampAndKeepTheMirror) {
  EXPECT_EQ(call("backup_settings").text,
            R"({"schedule":"daily","keepDaily":14,"keepWeekly":8,"mirrorFolder":null,"lastSnapshotDay":null})");
  // Both counts lie outside their range and are pulled to its ends, 0 to 1 and 1000 to 366. The
  // mirror folder in the same payload is dropped, because only the folder dialog's command may set
  // it.
  auto saved = ok("set_backup_settings", {{"settings", {{"keepDaily", 0}, {"keepWeekly", 1000}, {"mirrorFolder", "/x"}}}});
  EXPECT_EQ(saved["keepDaily"], 1);
  EXPECT_EQ(saved["keepWeekly"], 366);
  EXPECT_TRUE(saved["mirrorFolder"].is_null());
  EXPECT_NE(rejection("set_backup_settings", {{"settings", {{"keepDaily", "many"}}}}), "");
  EXPECT_TRUE(ok("backup_clear_mirror_folder")["mirrorFolder"].is_null());
  // One event for the save and one for the clearing; the plain read and the rejected call add
  // none.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"backups", "backups"}));
}

TEST_F(BackupCommandsTest, TheMirrorFolderIsCheckedBeforeItIsStored) {
  TempDir other;
  fs::create_directories(other.path() / "drive");
  fs::create_directory_symlink(other.path() / "drive", other.path() / "link");
  fs::create_directory_symlink(other.path() / "gone", other.path() / "dangling");
  // A link straight to the data folder, used in two ways below: chosen itself, and as the parent
  // of the chosen folder.
  fs::create_directory_symlink(data_dir(), other.path() / "into-data");
  std::ofstream(other.path() / "file") << "x";
  fs::create_symlink(other.path() / "file", other.path() / "file-link");
  // The sibling's path begins with the data folder's whole text, so a check that compared plain
  // text prefixes would wrongly take it for a folder inside.
  fs::create_directories(data_dir().string() + "-sibling");
  struct Case {
    std::string answer;
    std::string message;
  };
  const std::string outside = "Choose a folder outside the Quillory data folder, which already holds the backups.";
  // The two "into-data" cases part ways on purpose. The link itself is refused as no folder, but
  // "into-data/backups" ends in a real folder, so it gets past that look, and only resolving the
  // path shows that it lies in the data folder.
  for (const auto& c : std::vector<Case>{
           {"notes/backups", "Choose a folder on a drive or a file share."},
           {"https://example.com/share", "Choose a folder on a drive or a file share."},
           // A text the path check refuses as it stands is a bad path, whether or not it exists.
           {"/proc/quillory-missing", "Choose a folder on a drive or a file share."},
           {(other.path() / "miss\ting").string(), "Choose a folder on a drive or a file share."},
           {"/" + std::string(kUserPathMaxBytes, 'a'), "Choose a folder on a drive or a file share."},
           {(other.path() / "missing").string(), "Choose a folder that exists."},
           {(other.path() / "file").string(), "Choose a folder that exists."},
           {(other.path() / "link").string(), "Choose a folder that exists."},
           {(other.path() / "dangling").string(), "Choose a folder that exists."},
           {(other.path() / "file-link").string(), "Choose a folder that exists."},
           {(other.path() / "into-data").string(), "Choose a folder that exists."},
           {(other.path() / "into-data" / "backups").string(), outside},
           {data_dir().string(), outside},
           {(data_dir() / "backups").string(), outside},
       }) {
    dialogs->script(c.answer);
    auto a = call("backup_pick_mirror_folder");
    // Stops the test here, since the lines below parse the answer as an error.
    ASSERT_EQ(a.kind, platform::Answer::Kind::error) << c.answer;
    auto e = nlohmann::json::parse(a.text);
    EXPECT_EQ(e["code"], "mirror_folder") << c.answer;
    EXPECT_EQ(e["message"], c.message) << c.answer;
  }
  // No answer scripted stands for a cancelled dialog: the command succeeds with null.
  dialogs->script(std::nullopt);
  EXPECT_TRUE(ok("backup_pick_mirror_folder").is_null());
  // Neither the refusals above nor the cancelled dialog stored a folder, so nothing may have been
  // announced.
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(dialogs->requests().back().title, "Choose a mirror folder");

  // The second folder is the parent of the data folder. It is accepted because the rule forbids
  // lying inside the data folder, not holding it.
  for (const auto& good : {data_dir().string() + "-sibling", dir.path().string(), "file://" + (other.path() / "drive").string()}) {
    dialogs->script(good);
    EXPECT_FALSE(ok("backup_pick_mirror_folder")["mirrorFolder"].is_null()) << good;
  }
  // The last of the three wins, and the file URL was stored as a plain path without its scheme.
  EXPECT_EQ(ok("backup_settings")["mirrorFolder"], (other.path() / "drive").string());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"backups", "backups", "backups"}));

  // A folder reached through a linked parent is stored as the dialog gave it,
  // not where the link leads, and that is the text that has to be UTF-8.
  fs::create_directories(other.path() / "drive" / "inner");
  dialogs->script((other.path() / "link" / "inner").string());
  EXPECT_EQ(ok("backup_pick_mirror_folder")["mirrorFolder"], (other.path() / "link" / "inner").string());
  // The dots are worked out in the text while the link stays: link/./inner/../inner comes back as
  // link/inner.
  dialogs->script((other.path() / "link" / "." / "inner" / ".." / "inner").string());
  EXPECT_EQ(ok("backup_pick_mirror_folder")["mirrorFolder"], (other.path() / "link" / "inner").string());
  // The byte 0xff never occurs in valid UTF-8. Here it is only in the link's target, so the chosen
  // text stays valid and is accepted.
  fs::create_directories(other.path() / "bad\xff" / "inner");
  fs::create_directory_symlink(other.path() / "bad\xff", other.path() / "plain");
  dialogs->script((other.path() / "plain" / "inner").string());
  EXPECT_EQ(ok("backup_pick_mirror_folder")["mirrorFolder"], (other.path() / "plain" / "inner").string());
  // The other way round: the target's name is fine, but the chosen path itself carries the bad
  // byte and cannot be saved.
  fs::create_directory_symlink(other.path() / "drive", other.path() / "bad\xfe");
  dialogs->script((other.path() / "bad\xfe" / "inner").string());
  EXPECT_EQ(error_message("backup_pick_mirror_folder"), "Quillory cannot save a folder with that name. Choose another.");

  // A folder whose name ends in a space is the folder stored, not its
  // trimmed namesake.
  fs::create_directories(other.path() / "backups ");
  fs::create_directories(other.path() / "backups");
  dialogs->script((other.path() / "backups ").string());
  EXPECT_EQ(ok("backup_pick_mirror_folder")["mirrorFolder"], (other.path() / "backups ").string());

  // With no dialogs registered the command has to answer its own error instead of calling through
  // a null pointer.
  ctx->set_dialogs(nullptr);
  EXPECT_EQ(error_message("backup_pick_mirror_folder"), "Quillory could not show the folder dialog.");
}

TEST_F(BackupCommandsTest, SnapshotsListRetentionDeleteAndRestoreWithTheirEvents) {
  const auto stack = first_stack();
  ok("note_create", {{"stackId", stack}, {"new", new_note("<p>kept</p>")}});
  auto snap = ok("snapshot_now");
  EXPECT_EQ(snap["kind"], "daily");
  EXPECT_EQ(snap["noteCount"], 1);
  // Written after the snapshot so that the counts tell the two states apart: one note in the
  // snapshot, two in the store that the restore replaces.
  ok("note_create", {{"stackId", stack}, {"new", new_note("<p>after</p>")}});
  EXPECT_EQ(ok("list_snapshots").size(), 1u);
  auto report = ok("apply_retention");
  EXPECT_EQ(report["kept"][0]["reason"], "newest");

  shell->clear_events();
  EXPECT_EQ(error_code("delete_snapshot", {{"id", "quillory-20000101-000000"}}), "not_found");
  // The id did not exist, yet the event is there, since a delete announces after a failed attempt
  // too.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"backups"}));
  // A failed restore has to leave a working store behind; the calls further down would fail if the
  // slot had stayed empty.
  EXPECT_EQ(error_code("restore_snapshot", {{"id", "nothing-here"}}), "not_found");

  shell->clear_events();
  auto restored = ok("restore_snapshot", {{"id", snap["id"]}});
  EXPECT_EQ(restored["snapshot"]["id"], snap["id"]);
  EXPECT_EQ(restored["preRestore"]["kind"], "preRestore");
  EXPECT_TRUE(restored["warning"].is_null());
  const auto names = event_names();
  const std::vector<std::string> all{"stacks",     "notes",    "tags",     "backups", "settings",
                                     "vault",      "appearance", "accounts", "sync",  "themes-changed"};
  // Guards the subtraction below, which would step before the start of a shorter list.
  ASSERT_GE(names.size(), all.size());
  // Only the end of the list is compared, as locking the vault at the start of the restore may
  // send events of its own first.
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(all.size()), names.end()), all);
  EXPECT_EQ(ok("list_snapshots").size(), 2u);  // the snapshot and the pre-restore one
  // The pre-restore snapshot holds both notes, so the one written after the first snapshot is not
  // lost by going back.
  EXPECT_EQ(restored["preRestore"]["noteCount"], 2);
  EXPECT_EQ(ok("snapshot_now")["noteCount"], 1);  // the restored store holds the one note
  ok("apply_retention");  // the two daily ones of one day: the later stays

  EXPECT_EQ(nullptr, ok("delete_snapshot", {{"id", restored["preRestore"]["id"]}}));
  // Two after the restore, three with the new daily one, two again once retention drops the
  // earlier daily one, and one after this delete.
  EXPECT_EQ(ok("list_snapshots").size(), 1u);
}

// The restored store is checked against this PC as a store opened at
// start-up is: here the running store had lost its tag and name (as when the
// check failed at start-up), so the restore carries none over, and only the
// check after it tags and names the store again.
TEST(RestoreDeviceCheck, TheRestoredStoreIsTaggedAndNamedAsAtStartUp) {
  // The fixture gets a fixed machine tag and name, so the values looked for at the end do not
  // depend on the computer running the test.
  AppFixture f(std::nullopt, MachineIdentity{"tag-here", "Desk"});
  // Gives the stored value as JSON text, which is why the expected strings carry quotes of their
  // own; a missing setting reads as "none" without them.
  const auto setting = [&](std::string_view key) {
    auto value = app_read(*f.app, [&](const Store& s) {
      return store_read(s, [&](Connection& c) { return settings_read_value(c, key); });
    });
    EXPECT_TRUE(value) << key;
    return value && *value ? (*value)->dump() : std::string("none");
  };
  ASSERT_EQ(setting("machine_tag"), R"("tag-here")");
  // app_read only takes the slot's read side and announces nothing; the change to the database is
  // made by store_write inside it.
  ASSERT_TRUE(app_read(*f.app, [](const Store& s) {
    return store_write(s, [](Connection& c) -> Status {
      QUILLORY_TRY(settings_remove(c, "machine_tag"));
      return settings_remove(c, "device_name");
    });
  }));
  // Taken after both settings were removed, so the snapshot cannot bring them back and only the
  // check after the restore can.
  auto snapshot = state_snapshot_now(*f.app);
  ASSERT_TRUE(snapshot);
  auto restored = state_restore_snapshot(*f.app, snapshot->id);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(setting("machine_tag"), R"("tag-here")");
  EXPECT_EQ(setting("device_name"), R"("Desk")");
}

// The disk does not flush the data folder once the restored database went
// in: the restore is done, and the log says it may not outlast a power loss.
TEST(RestoreFlush, AFolderFlushThatFailsAfterTheSwapIsLogged) {
  AppFixture f;
  auto snapshot = state_snapshot_now(*f.app);
  ASSERT_TRUE(snapshot);
  const auto data_dir =
      app_read(*f.app, [](const Store& s) -> Result<std::filesystem::path> { return s.data_dir(); });
  ASSERT_TRUE(data_dir);
  // Inode and device together identify the folder, whatever path or descriptor it is reached by,
  // and the old database's inode shows later whether the file was swapped.
  struct stat folder {}, before {};
  ASSERT_EQ(::stat(data_dir->c_str(), &folder), 0);
  ASSERT_EQ(::stat((*data_dir / "quillory.db").c_str(), &before), 0);
  // Has to exist before the restore runs, or the warning would be written with nobody collecting
  // it.
  LogCapture log;
  {
    // Every flush of the data folder fails once another file is the database.
    const quillory::testing::FsyncFaults faults([&](int fd) {
      // Fails a flush only if the descriptor is the data folder and quillory.db in it is no longer
      // the old inode. Flushes before the swap go through, so the restore gets as far as the step
      // under test.
      struct stat at {}, now {};
      return ::fstat(fd, &at) == 0 && at.st_ino == folder.st_ino && at.st_dev == folder.st_dev &&
             ::fstatat(fd, "quillory.db", &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino != before.st_ino;
    });
    auto restored = state_restore_snapshot(*f.app, snapshot->id);
    // The failed flush must not turn the restore into an error, because the new database is
    // already in place.
    ASSERT_TRUE(restored) << restored.error().message;
  }
  // Exactly one line, so the warning is neither lost nor repeated; its last words are the system's
  // text for EIO.
  EXPECT_EQ(log.count("the folder " + data_dir->string() +
                      " was not flushed to disk after the restored database went in, so a power loss may undo "
                      "that: Input/output error"),
            1u);
}

}  // namespace
}  // namespace quillory::desktop
