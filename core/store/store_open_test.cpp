// Store opening: folders and modes, refused paths and databases, the WAL
// switch, the device id and the pre-upgrade copy.
#include "core/store/store_open.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/store/migrations.h"
#include "core/store/snapshots/pre_migration_snapshot.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits, so a result compares directly with an octal mode such as
// 0700. When stat fails, the zeroed struct makes the result 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A database file at `path` with steps 1..version run (no store opening).
Connection old_database(const fs::path& path, int version) {
  // SQLite creates a missing database file but not a missing folder, so the folder has to exist
  // before the open.
  fs::create_directories(path.parent_path());
  auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c);
  EXPECT_TRUE(store_migrate_to(*c, version));
  // The connection is moved out of its Result, so the caller owns it; a call whose result is
  // ignored destroys it at the end of that statement.
  return std::move(*c);
}

std::vector<fs::path> pre_migration_folders(const fs::path& data) {
  std::vector<fs::path> found;
  // directory_iterator throws when `backups` is missing, so call this after an opening has got
  // past its folder step.
  for (const auto& e : fs::directory_iterator(data / "backups")) {
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test.
    if (e.path().filename().string().rfind("pre-migration-", 0) == 0) found.push_back(e.path());
  }
  return found;
}

TEST(StoreOpenTest, CreatesTheDataFolderPrivatelyAndReopensUnchanged) {
  TempDir tmp;
  // Neither `a` nor `Quillory` exists yet, so make_folder has to create a missing parent before it
  // makes the data folder with mode 0700.
  const fs::path data = tmp.path() / "a" / "Quillory";
  std::string first_id;
  {
    // The inner scope destroys this Store before the second opening; the id is copied out first so
    // that it can be compared later.
    auto s = store_open(data / "quillory.db");
    ASSERT_TRUE(s) << s.error().display();
    first_id = s->device_id();
    EXPECT_EQ(first_id.size(), 26u);
    EXPECT_EQ(s->data_dir(), data);
  }
  for (const char* sub : {"attachments", "attachments/tmp", "attachments/.trash", "backups", "themes"}) {
    EXPECT_TRUE(fs::is_directory(data / sub)) << sub;
  }
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "quillory.db"), 0600u);

  // This time the folders, the database file and the `device_id` row all exist, so the opening
  // takes the branches that keep what is there.
  auto again = store_open(data / "quillory.db");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->device_id(), first_id);
  EXPECT_TRUE(store_first_open_time().has_value());
  auto mode = store_read(*again, [](Connection& c) {
    return core_result(query_row(c, "PRAGMA journal_mode", {}, rows::text0));
  });
  EXPECT_EQ(*mode, "wal");
  auto triggers = store_read(*again, [](Connection& c) {
    return core_result(query_row(c, "PRAGMA recursive_triggers", {}, rows::i64_0));
  });
  EXPECT_EQ(*triggers, 0);
}

TEST(StoreOpenTest, AnOrdinaryFileWhereAFolderBelongsRefusesTheOpen) {
  for (const char* sub : {"attachments", "attachments/tmp", "attachments/.trash", "backups", "themes"}) {
    TempDir tmp;
    const fs::path data = tmp.path() / "Quillory";
    // Just the parents are made as real folders: for `attachments/tmp`, `attachments` is a folder
    // and `tmp` becomes the ordinary file.
    fs::create_directories((data / sub).parent_path());
    std::ofstream(data / sub) << "not a folder";
    auto s = store_open(data / "quillory.db");
    ASSERT_FALSE(s) << sub;
    // mkdir answers EEXIST, and since the thing in the way is no folder, make_folder passes that
    // errno on as an io error.
    EXPECT_EQ(s.error().code(), ErrorCode::io) << sub;
    // The folders are made before create_database_file runs, so a refusal there leaves no database
    // file behind.
    EXPECT_FALSE(fs::exists(data / "quillory.db")) << sub;
  }
}

TEST(StoreOpenTest, RefusesPathsThatAreNotAbsolute) {
  // The last path has no leading slash, so it fails the same absolute-path check before SQLite
  // could read it as a URI.
  for (const char* p : {"quillory.db", "data/quillory.db", "file:quillory.db?mode=memory"}) {
    auto s = store_open(p);
    ASSERT_FALSE(s) << p;
    EXPECT_EQ(s.error().code(), ErrorCode::db) << p;
    EXPECT_EQ(s.error().user_message(), "Quillory could not open its database file.");
  }
  EXPECT_FALSE(fs::exists("quillory.db"));
  // store_open_connection makes the path check itself, because it can be called without
  // store_open.
  EXPECT_FALSE(store_open_connection("quillory.db"));
}

TEST(StoreOpenTest, ANewerDatabaseIsRefusedUntouched) {
  TempDir tmp;
  const fs::path db = tmp.path() / "quillory.db";
  {
    auto c = old_database(db, kSchemaVersion);
    ASSERT_TRUE(c.execute_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)));
  }
  const std::string before = file_bytes(db);
  auto s = store_open(db);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code(), ErrorCode::store_too_new);
  // Equal bytes show that the version check ran before the WAL switch, which would have rewritten
  // the header.
  EXPECT_EQ(file_bytes(db), before);
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
}

TEST(StoreOpenTest, ADeviceIdThatIsNoJsonStringStopsTheOpen) {
  TempDir tmp;
  const fs::path db = tmp.path() / "quillory.db";
  {
    auto c = old_database(db, kSchemaVersion);
    // 42 is valid JSON but a number, so the value parses and then fails the is_string check. The
    // opening reports this and does not replace the row with a new id.
    ASSERT_TRUE(c.execute_batch("INSERT INTO settings (key, json) VALUES ('device_id', '42')"));
  }
  auto s = store_open(db);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code(), ErrorCode::internal);
}

// A second connection in the middle of a write, begun with `begin`:
// "BEGIN EXCLUSIVE" holds the file's exclusive lock (no other connection even
// reads), "BEGIN IMMEDIATE" its reserved lock (others read, nobody else
// writes or switches the journal mode).
class OtherWriter {
 public:
  // The INSERT needs the settings table, so the database must already be migrated. The transaction
  // stays open until finish() rolls it back, so row `x` is never committed.
  explicit OtherWriter(const fs::path& db, const std::string& begin = "BEGIN EXCLUSIVE") {
    EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, (begin + "; INSERT INTO settings VALUES ('x', '1');").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  ~OtherWriter() { finish(); }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;
  // Clearing the handle lets a test finish early: the destructor's later call then finds null and
  // does nothing.
  void finish() {
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Records the sleeps asked of SQLite's default file system while it lives
// (SQLite's busy handler and the opening's waits between tries both sleep
// through it): a sleep means a statement waits for a lock another connection
// holds. `on_first_sleep` runs on the sleeping thread before the first one.
class BusyWaitWatch {
 public:
  explicit BusyWaitWatch(std::function<void()> on_first_sleep = {})
      : real_(sqlite3_vfs_find(nullptr)), watch_(*real_) {
    // xSleep is a plain C function pointer, so its lambda can capture nothing and works through
    // static members. They are reset here for each watch, and two watches must not live at once.
    real_vfs_ = real_;
    sleeps_ = 0;
    slept_us_ = 0;
    on_first_sleep_ = std::move(on_first_sleep);
    watch_.zName = "busy-wait-watch";
    watch_.xSleep = [](sqlite3_vfs*, int microseconds) {
      // The callback runs before the real sleep, so a lock it releases is already gone when the
      // next try starts.
      if (sleeps_++ == 0 && on_first_sleep_) on_first_sleep_();
      slept_us_ += microseconds;
      return real_vfs_->xSleep(real_vfs_, microseconds);
    };
    // The 1 makes this copy the default file system. Connections opened from now on without naming
    // another keep a pointer to it, so they must close before the watch is destroyed; tests
    // declare the watch before the store.
    sqlite3_vfs_register(&watch_, 1);
  }
  ~BusyWaitWatch() {
    // The real file system becomes the default again before the copy is removed.
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&watch_);
    on_first_sleep_ = nullptr;
  }
  BusyWaitWatch(const BusyWaitWatch&) = delete;
  BusyWaitWatch& operator=(const BusyWaitWatch&) = delete;
  [[nodiscard]] int sleeps() const { return sleeps_; }
  // This adds up the times requested, not the time that passed, so tests can compare it exactly
  // even on a slow machine.
  [[nodiscard]] std::chrono::microseconds slept() const { return std::chrono::microseconds(slept_us_.load()); }

 private:
  static inline std::atomic<int> sleeps_{0};
  static inline std::atomic<long long> slept_us_{0};
  static inline std::function<void()> on_first_sleep_;
  static inline sqlite3_vfs* real_vfs_ = nullptr;
  // This must stay declared before `watch_`, whose initializer copies from it.
  sqlite3_vfs* real_;
  sqlite3_vfs watch_;
};

TEST(StoreOpenTest, TheOpeningWaitsForAnotherWriterThatFinishesWithinItsTries) {
  TempDir tmp;
  const fs::path db = tmp.path() / "quillory.db";
  old_database(db, 1);  // still in rollback-journal mode
  OtherWriter other(db);
  // The first try meets the exclusive lock; the sleep after it rolls the other writer back, so a
  // later try succeeds without a second thread.
  BusyWaitWatch watch([&] { other.finish(); });
  auto s = store_open(db);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_GT(watch.sleeps(), 0);
}

// Another program keeps the database from the opening: whether it keeps even
// the version read out or only the journal switch, the opening tries five
// times 20 ms apart, waiting nowhere else, and answers busy.
TEST(StoreOpenTest, ADatabaseAnotherProgramHoldsAnswersBusyAfterFiveQuickTries) {
  // The exclusive lock uses up the tries of the version read. The reserved lock lets that read
  // pass and uses up those of store_enable_wal, so either way one retry loop runs out.
  for (const char* begin : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
    TempDir tmp;
    const fs::path db = tmp.path() / "quillory.db";
    old_database(db, 1);
    OtherWriter other(db, begin);
    BusyWaitWatch watch;
    auto s = store_open(db);
    ASSERT_FALSE(s) << begin;
    EXPECT_EQ(s.error().code(), ErrorCode::busy) << begin;
    EXPECT_EQ(s.error().user_message(), "Quillory is busy with your notes. Try that again in a moment.") << begin;
    // The fifth failure returns before sleeping, so five tries have four sleeps between them, and
    // 4 x 20 ms gives the 80 ms below.
    EXPECT_EQ(watch.sleeps(), 4) << begin;
    EXPECT_EQ(watch.slept(), std::chrono::milliseconds(80)) << begin;
  }
}

TEST(StoreOpenTest, TheWalSwitchGivesBusyAfterFiveTriesWhenNothingWaits) {
  TempDir tmp;
  const fs::path db = tmp.path() / "quillory.db";
  old_database(db, 1);
  OtherWriter other(db);
  // This connection predates the watch, but sqlite3_sleep looks up the default file system at each
  // call, so the waits between tries are still counted.
  auto conn = store_open_connection(db);
  ASSERT_TRUE(conn);
  BusyWaitWatch watch;
  auto wal = store_enable_wal(*conn);
  ASSERT_FALSE(wal);
  EXPECT_EQ(wal.error().code(), ErrorCode::busy);
  EXPECT_EQ(watch.slept(), std::chrono::milliseconds(80));  // four waits of 20 ms, none of SQLite's own
}

TEST(StoreOpenTest, TheCopyBeforeAnUpgradeGoesAfterSuccessAndStaysAfterFailure) {
  TempDir tmp;
  const fs::path ok_data = tmp.path() / "ok";
  old_database(ok_data / "quillory.db", 9);
  auto opened = store_open(ok_data / "quillory.db");
  ASSERT_TRUE(opened) << opened.error().display();
  // The copy is discarded once store_migrate succeeds; in the failing case below, store_open
  // returns before reaching that step.
  EXPECT_TRUE(pre_migration_folders(ok_data).empty());

  const fs::path bad_data = tmp.path() / "bad";
  {
    auto c = old_database(bad_data / "quillory.db", 9);
    ASSERT_TRUE(c.execute_batch("CREATE TABLE sync_clock (x)"));  // step 10 will collide
  }
  auto failed = store_open(bad_data / "quillory.db");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), ErrorCode::migration);
  auto copies = pre_migration_folders(bad_data);
  ASSERT_EQ(copies.size(), 1u);
  auto copy = Connection::open((copies[0] / "quillory.db").string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(copy);
  // Version 9 shows that the copy was taken before any upgrade step ran.
  EXPECT_EQ(*schema_version(*copy), 9);
  EXPECT_EQ(mode_of(copies[0] / "quillory.db"), 0600u);
}

TEST(PreMigrationBackupTest, OnlyOldDatabasesGetACopyAndAFailedCopyNamesTheFolder) {
  TempDir tmp;
  // Version 0 is a database with no steps run and kSchemaVersion one that is up to date; neither
  // has an upgrade to guard against.
  for (int version : {0, kSchemaVersion}) {
    auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c);
    if (version > 0) {
      ASSERT_TRUE(store_migrate(*c));
    }
    auto none = backup_before_migration(c->handle(), tmp.path(), kSchemaVersion, nullptr);
    ASSERT_TRUE(none);
    // The outer Result reports success, while the inner value is empty because no copy was made.
    EXPECT_FALSE(*none) << version;
  }

  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  // Version 3 lies between the two cases above, so a copy is due and the blocked `backups` folder
  // matters.
  ASSERT_TRUE(store_migrate_to(*c, 3));
  std::ofstream(tmp.path() / "backups") << "a file where the folder should be";
  auto failed = backup_before_migration(c->handle(), tmp.path(), kSchemaVersion, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), ErrorCode::pre_migration_backup);
  EXPECT_EQ(failed.error().path(), (tmp.path() / "backups").string());
}

}  // namespace
}  // namespace quillory
