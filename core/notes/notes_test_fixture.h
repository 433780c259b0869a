// Test support for the note operations: a store in a temporary folder with one
// stack, and short ways to read back what a test needs to check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/test_store.h"

namespace quillory::notes_test {

// SetUp creates the first stack; a test that uses the second must call add_stack for it before
// creating notes there.
inline constexpr const char* kStackA = "01HZZZZZZZZZZZZZZZZZZZZZA1";
inline constexpr const char* kStackB = "01HZZZZZZZZZZZZZZZZZZZZZB2";

// One change_log row as read by changes(). A NULL stack_id arrives as empty text.
struct ChangeRow {
  std::string note_id;
  std::string stack_id;
  std::string op;
  std::int64_t fields = 0;
  std::string modified_at;
  std::string device_id;
};

// GoogleTest builds a new fixture object for each test, so tests share no store and can count rows
// in whole tables.
class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = TestStore::open();
    // A fatal failure in SetUp keeps the test body from running, so the helpers below may
    // dereference ts_ without checking it.
    ASSERT_TRUE(opened) << opened.error().display();
    ts_.emplace(std::move(*opened));
    add_stack(kStackA, "off");
  }

  const Store& store() const { return ts_->store(); }
  TestStore& test_store() { return *ts_; }
  const std::string& device() const { return store().device_id(); }

  void add_stack(const std::string& id, const std::string& sync) {
    // The id is bound twice and doubles as the stack's name.
    exec("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) "
         "VALUES (?1, ?1, 0, ?2, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
         {id, sync});
  }

  // Runs one statement outside any transaction of the store's own.
  void exec(std::string_view sql, Params params = {}) {
    auto r = store_read(store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r) << r.error().display() << " in " << sql;
  }

  // Column 0 of the first row as an SQL value (NULL when there is no row).
  SqlValue scalar(std::string_view sql, Params params = {}) {
    auto r = store_read(store(), [&](Connection& c) { return absent_if_no_row(query_row(c, sql, params, rows::value0)); });
    EXPECT_TRUE(r) << r.error().display();
    // Two layers are peeled off: the query may have failed, or it may have found no row. Both give
    // NULL, but a failure is also reported.
    return r && *r ? **r : SqlValue();
  }
  std::int64_t count(std::string_view sql, Params params = {}) {
    SqlValue v = scalar(sql, params);
    // Returns -1 for a missing or non-integer value, so a query that found nothing cannot pass for
    // a count of 0.
    return v.as_int() ? *v.as_int() : -1;
  }
  std::string text(std::string_view sql, Params params = {}) {
    SqlValue v = scalar(sql, params);
    // The marker keeps NULL apart from an empty string in comparisons.
    return v.as_text() ? *v.as_text() : std::string("<null>");
  }

  // Oldest first, so for a note made with create() index 0 is its creation and later edits follow
  // in order.
  std::vector<ChangeRow> changes(const std::string& note_id) {
    auto r = store_read(store(), [&](Connection& c) {
      return core_result(query_rows(
          c, "SELECT note_id, coalesce(stack_id, ''), op, fields, modified_at, device_id FROM change_log "
             "WHERE note_id = ?1 ORDER BY seq",
          {note_id}, [](const Row& row) -> SqlResult<ChangeRow> {
            ChangeRow out;
            auto a = row.text(0);
            auto b = row.text(1);
            auto c2 = row.text(2);
            auto d = row.i64(3);
            auto e = row.text(4);
            auto f = row.text(5);
            // One unreadable column fails the whole query instead of leaving a half-filled row;
            // the caller then sees a reported failure and an empty list.
            if (!a || !b || !c2 || !d || !e || !f) return sql_fail(SqliteError::missing_row());
            return ChangeRow{*a, *b, *c2, *d, *e, *f};
          }));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<ChangeRow>{};
  }

  Note create(const std::string& html, const std::string& stack = kStackA) {
    NewNote n;
    n.html = html;
    return create(n, stack);
  }
  // Returns an empty Note after a reported failure, so a test goes on with an empty id.
  Note create(const NewNote& n, const std::string& stack = kStackA) {
    auto r = note_create_accessor(store(), stack, n);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }

  // Counts of the rows a note leaves across the tables it writes.
  std::int64_t rows_everywhere() {
    return count("SELECT (SELECT count(*) FROM notes) + (SELECT count(*) FROM bodies) + "
                 "(SELECT count(*) FROM change_log) + (SELECT count(*) FROM note_tags) + "
                 "(SELECT count(*) FROM tags) + (SELECT count(*) FROM notes_fts)");
  }

 private:
  // Optional because the store comes from TestStore::open, which can fail and runs in SetUp, after
  // the fixture is constructed.
  std::optional<TestStore> ts_;
};

}  // namespace quillory::notes_test
