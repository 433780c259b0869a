// Write transactions of stacks, tags and pictures that fail late: at the
// body's last statement, after it has written other rows, or at COMMIT after
// the body has succeeded. Either way the caller gets that error, nothing of
// the change stays (touched notes, change-log rows, tombstones, the clock),
// and no picture file is touched, since files move only after a COMMIT.
//
// A temporary trigger on the table the body writes fails on demand: it either
// aborts the statement, or leaves a row that breaks a deferred foreign key,
// which SQLite checks only when the transaction commits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "core/attachments/picture_test_fixture.h"
#include "core/smart_stacks/smart_stack_tags.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/tags/tag_rows.h"
#include "core/store/tags/tag_writes.h"

namespace quillory::testing {
namespace {

// How the trigger makes the write fail.
enum class Late { statement, commit };

class LateFailureTest : public PictureStoreTest {
 protected:
  void SetUp() override {
    PictureStoreTest::SetUp();
    exec("CREATE TABLE commit_parent (id TEXT PRIMARY KEY)");
    exec("CREATE TABLE commit_child (parent TEXT REFERENCES commit_parent(id) DEFERRABLE INITIALLY DEFERRED)");
  }

  // Runs `write` failing as `late` says once `event` hits `table`, and checks
  // the answer is that constraint failure.
  void expect_late_failure(Late late, const std::string& table, const std::string& event,
                           const std::function<std::optional<CoreError>()>& write) {
    const std::string action = late == Late::statement ? "SELECT RAISE(ABORT, 'refused');"
                                                       : "INSERT INTO commit_child VALUES ('missing');";
    exec("CREATE TEMP TRIGGER fail_late AFTER " + event + " ON main." + table + " BEGIN " + action + " END");
    const std::optional<CoreError> error = write();
    exec("DROP TRIGGER temp.fail_late");
    ASSERT_TRUE(error) << "the write answered success";
    EXPECT_EQ(error->code(), ErrorCode::db);
    ASSERT_TRUE(error->sqlite());
    EXPECT_EQ(error->sqlite()->primary_code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(count("SELECT count(*) FROM commit_child"), 0);
  }

  // Everything the stack and tag transactions may change, as one text.
  std::string state() {
    std::string out;
    for (const char* sql : {
             "SELECT group_concat(id || name || ifnull(color, '-') || ifnull(color_stamp, '-'), '|') FROM tags",
             "SELECT group_concat(note_id || tag_id, '|') FROM note_tags",
             "SELECT group_concat(id || modified_at, '|') FROM notes",
             "SELECT group_concat(id || sort || modified_at, '|') FROM stacks",
             "SELECT count(*) FROM change_log",
             "SELECT count(*) FROM shared_tombstones",
             "SELECT hlc FROM sync_clock",
         }) {
      auto v = store_read(store(), [&](Connection& c) {
        return core_result(query_row(c, sql, {}, [](const Row& r) { return r.lenient_text_bytes(0); }));
      });
      EXPECT_TRUE(v) << sql;
      out += (v && *v ? **v : std::string("NULL")) + "\n";
    }
    return out;
  }

  template <class T>
  static std::optional<CoreError> error_of(const Result<T>& r) {
    if (r) return std::nullopt;
    return r.error();
  }
};

TEST_F(LateFailureTest, StackAndTagChangesLeaveNothingBehind) {
  exec("INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES ('T', 'Two', 1, ?1, ?1)",
       {time_format_stamp(time_now_ms())});
  const std::vector<std::string> names = {"Work", "Home", "Errands"};
  auto tags = store_tags_ensure(store(), names);
  ASSERT_TRUE(tags) << tags.error().display();
  const Tag work = (*tags)[0];
  const Tag home = (*tags)[1];
  const Tag errands = (*tags)[2];
  note("n1", std::nullopt);
  note("n2", std::nullopt);
  exec("INSERT INTO note_tags (note_id, tag_id) VALUES ('n1', ?1), ('n2', ?2)", {work.id, home.id});

  struct Case {
    const char* what;
    const char* table;
    const char* event;
    std::function<std::optional<CoreError>()> write;
  };
  const std::vector<std::string> order = {"T", "S"};
  const std::vector<std::string> sources = {work.id, errands.id};
  const Case cases[] = {
      {"rename", "tags", "UPDATE",
       [&] { return error_of(store_tag_rename(store(), work.id, "Office", smart_stacks_retarget_tag)); }},
      {"colour", "tags", "UPDATE",
       [&] { return error_of(store_tag_set_color(store(), home.id, PaperColor::teal)); }},
      {"delete", "tags", "DELETE", [&] { return error_of(store_tag_delete(store(), work.id)); }},
      {"merge", "tags", "DELETE",
       [&] { return error_of(store_tag_merge(store(), sources, home.id, smart_stacks_retarget_tag)); }},
      {"reorder", "stacks", "UPDATE", [&] { return error_of(store_stack_reorder(store(), order)); }},
  };
  for (const Late late : {Late::statement, Late::commit}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (late == Late::statement ? " (statement)" : " (commit)"));
      const std::string before = state();
      expect_late_failure(late, c.table, c.event, c.write);
      EXPECT_EQ(state(), before);
    }
  }
  // The same change goes through once nothing stops it.
  ASSERT_TRUE(store_tag_merge(store(), sources, home.id, smart_stacks_retarget_tag));
  EXPECT_EQ(count("SELECT count(*) FROM note_tags WHERE tag_id = ?1", {home.id}), 2);
}

TEST_F(LateFailureTest, SweepsKeepRowsAndFiles) {
  const Attachment sealed = add("sealed");  // flagged, and no note keeps it
  flag_sealed(sealed.hash);
  const Attachment stale = add("stale");  // unlinked and two days old
  age_row(stale.hash, 2 * kDay);

  struct Case {
    const char* what;
    std::function<std::optional<CoreError>()> write;
  };
  const Case cases[] = {
      {"sealed sweep", [&] { return error_of(attachments_sweep_sealed(store())); }},
      {"unkept sealed sweep", [&] { return error_of(store_drop_sealed_pictures(store(), dir())); }},
      {"orphan sweep", [&] { return error_of(store_write_attachments_sweep_orphans(store(), dir())); }},
  };
  for (const Late late : {Late::statement, Late::commit}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (late == Late::statement ? " (statement)" : " (commit)"));
      expect_late_failure(late, "attachments", "DELETE", c.write);
      for (const auto* a : {&sealed, &stale}) {
        EXPECT_TRUE(row_exists(a->hash));
        EXPECT_TRUE(fs::is_regular_file(file_of(a->hash)));
        EXPECT_FALSE(fs::exists(trash_of(a->hash)));
      }
    }
  }
  // Without the trigger the orphan sweep takes both rows; the stale file
  // waits for the move to `.trash`, the sealed one is gone at once.
  auto swept = store_write_attachments_sweep_orphans(store(), dir());
  ASSERT_TRUE(swept) << swept.error().display();
  EXPECT_EQ(swept->deleted, std::vector<std::string>{stale.hash});
  EXPECT_FALSE(row_exists(sealed.hash));
  EXPECT_FALSE(fs::exists(file_of(sealed.hash)));
  EXPECT_TRUE(fs::is_regular_file(file_of(stale.hash)));
}

}  // namespace
}  // namespace quillory::testing
