// An upgrade killed outright: a child process opens an old store and is
// killed with SIGKILL while it writes the pre-upgrade copy, or while it runs
// the migration. The database must still be at its old version, the copy
// whole or absent, and the next opening must upgrade.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/migrations.h"
#include "core/store/query.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

constexpr int kOldVersion = 22;
constexpr int kNotes = 150;

// --- Kill points, installed in the child only ---------------------------------

// Mid-copy: every SQLite file goes through a VFS that passes calls on to the
// default one, except that writes to the unfinished copy's database end the
// process once a megabyte of it is on disk.
sqlite3_vfs* g_real_vfs = nullptr;
sqlite3_vfs g_killing_vfs;
sqlite3_io_methods g_killing_methods;
int (*g_real_write)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
sqlite3_int64 g_copied = 0;

int killing_write(sqlite3_file* file, const void* data, int n, sqlite3_int64 offset) {
  g_copied += n;
  if (g_copied > (1 << 20)) ::raise(SIGKILL);
  return g_real_write(file, data, n, offset);
}

int killing_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  const int rc = g_real_vfs->xOpen(g_real_vfs, name, file, flags, out_flags);
  if (rc == SQLITE_OK && name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0 &&
      std::strstr(name, "incomplete-pre-migration-") != nullptr) {
    g_killing_methods = *file->pMethods;
    g_real_write = g_killing_methods.xWrite;
    g_killing_methods.xWrite = killing_write;
    file->pMethods = &g_killing_methods;
  }
  return rc;
}

void kill_during_copy() {
  g_real_vfs = sqlite3_vfs_find(nullptr);
  g_killing_vfs = *g_real_vfs;
  g_killing_vfs.zName = "killing";
  g_killing_vfs.xOpen = killing_open;
  sqlite3_vfs_register(&g_killing_vfs, 1);
}

// Mid-migration: the first key row the upgrade writes ends the process.
void kill_on_key_row(void*, int, const char*, const char* table, sqlite3_int64) {
  if (std::strcmp(table, "fts_keys") == 0) ::raise(SIGKILL);
}

int install_update_hook(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_update_hook(db, kill_on_key_row, nullptr);
  return SQLITE_OK;
}

void kill_during_migration() {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(install_update_hook));
}

// --- The test ------------------------------------------------------------------

class UpgradeKillTest : public ::testing::Test {
 protected:
  fs::path data() const { return tmp_.path() / "data"; }
  fs::path db() const { return data() / "quillory.db"; }

  // A store at the old version, in WAL mode as the old build left it, with
  // bodies large enough that copying it takes many writes.
  void SetUp() override {
    fs::create_directories(data() / "backups");
    auto c = Connection::open(db().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c);
    ASSERT_TRUE(store_migrate_to(*c, kOldVersion));
    ASSERT_TRUE(c->execute_batch("PRAGMA journal_mode = WAL"));
    std::string sql = "BEGIN; INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 't', 't');";
    for (int i = 0; i < kNotes; ++i) {
      const std::string id = "n" + std::to_string(i);
      sql += "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('" + id +
             "', 's', 't', 't', 't');INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('" + id +
             "', hex(randomblob(40000)), 'note number " + std::to_string(i) + "', 'h');";
    }
    sql += "COMMIT;";
    ASSERT_TRUE(c->execute_batch(sql));
  }

  // Opens the store in a child process with the kill point installed; true
  // when the child died of SIGKILL.
  bool open_in_child_and_kill(void (*install)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      install();
      auto s = store_open(db());
      ::_exit(s ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  std::vector<std::string> backup_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data() / "backups")) names.push_back(e.path().filename().string());
    return names;
  }

  static std::int64_t count(Connection& c, const char* sql) {
    auto n = query_row(c, sql, {}, rows::i64_0);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }

  static void expect_old_and_whole(const fs::path& path) {
    auto c = Connection::open(path.string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(c) << path;
    EXPECT_EQ(*schema_version(*c), kOldVersion) << path;
    EXPECT_EQ(count(*c, "SELECT count(*) FROM bodies"), kNotes) << path;
    auto check = query_row(*c, "PRAGMA integrity_check", {}, rows::text0);
    EXPECT_EQ(check ? *check : "", "ok") << path;
  }

  // The next ordinary opening upgrades, and the full-text rows are all there.
  void expect_next_open_upgrades() {
    auto s = store_open(db());
    ASSERT_TRUE(s) << s.error().display();
    auto counts = store_read(*s, [](Connection& c) -> Result<std::vector<std::int64_t>> {
      return std::vector<std::int64_t>{*schema_version(c), count(c, "SELECT count(*) FROM notes_fts"),
                                       count(c, "SELECT count(*) FROM fts_keys")};
    });
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (std::vector<std::int64_t>{kSchemaVersion, kNotes, kNotes}));
  }

  TempDir tmp_;
};

TEST_F(UpgradeKillTest, KilledWhileCopyingLeavesNoCopyAndTheNextOpenUpgrades) {
  ASSERT_TRUE(open_in_child_and_kill(kill_during_copy));
  // The child was killed inside the copy: only its unfinished folder is there.
  const auto left = backup_entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("incomplete-pre-migration-")) << left[0];
  expect_old_and_whole(db());

  expect_next_open_upgrades();
  EXPECT_TRUE(backup_entries().empty());  // the unfinished copy went, the new one after the upgrade
}

TEST_F(UpgradeKillTest, KilledWhileMigratingKeepsTheWholeCopyAndTheNextOpenUpgrades) {
  ASSERT_TRUE(open_in_child_and_kill(kill_during_migration));
  const auto left = backup_entries();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(left[0].starts_with("pre-migration-")) << left[0];
  expect_old_and_whole(data() / "backups" / left[0] / "quillory.db");
  expect_old_and_whole(db());

  expect_next_open_upgrades();
  EXPECT_EQ(backup_entries(), left);  // the killed run's copy stays; the new run's own went
}

}  // namespace
}  // namespace quillory
