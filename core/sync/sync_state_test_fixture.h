// Test support for the sync bookkeeping: the picture store's fixture (a
// migrated store in a temporary data folder with a stack "S" whose sync is
// off) plus helpers that make stacks, notes and sync rows by plain SQL, so
// each test sets up exactly the rows it is about.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/attachments/picture_test_fixture.h"

namespace quillory::testing {

// A picture id: `c` repeated 64 times.
inline std::string hash_of(char c) { return std::string(64, c); }

class SyncStateTest : public PictureStoreTest {
 protected:
  // Runs `body` (Connection& → Result/Status) in one write transaction, as
  // the callers of these operations do.
  template <class F>
  auto in_write(F&& body) {
    return store_write(store(), std::forward<F>(body));
  }

  // A column value as stored (type kept), for checking that a row was left alone.
  SqlValue value(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    std::vector<SqlValue> ps(params);
    auto r = store_read(store(),
                        [&](Connection& c) { return core_result(query_row(c, sql, Params(ps), rows::value0)); });
    EXPECT_TRUE(r) << sql << ": " << r.error().display();
    return r ? *r : SqlValue();
  }

  void stack(const std::string& id, const std::string& sync) {
    exec("INSERT INTO stacks (id, name, sync, created_at, modified_at) VALUES (?1, ?1, ?2, ?3, ?3)",
         {id, sync, time_format_stamp(time_now_ms())});
  }

  // A note in the given stack; with `refs` (the stored attachment_refs text) it gets a body.
  void note_in(const std::string& id, const std::string& stack_id, std::optional<std::string> refs = std::nullopt) {
    exec("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, ?3, ?3, ?3)",
         {id, stack_id, time_format_stamp(time_now_ms())});
    if (refs) {
      exec("INSERT INTO bodies (note_id, html, plain_text, body_hash, attachment_refs) VALUES (?1, '', '', '', ?2)",
           {id, *refs});
    }
  }

  void sync_note(const std::string& stack_id, const std::string& note_id, const SqlValue& file_ref) {
    exec("INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES (?1, ?2, '{}', ?3)",
         {stack_id, note_id, file_ref});
  }
  SqlValue file_ref(const std::string& stack_id, const std::string& note_id) {
    return value("SELECT file_ref FROM sync_note WHERE stack_id = ?1 AND note_id = ?2", {stack_id, note_id});
  }

  // The number of statements `body` runs on the connection.
  template <class F>
  int statements_run(F&& body) {
    int n = 0;
    auto r = store_read(store(), [&](Connection& c) -> Status {
      sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &count_statement, &n);
      body(c);
      sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
      return {};
    });
    EXPECT_TRUE(r);
    return n;
  }

 private:
  static int count_statement(unsigned, void* ctx, void*, void*) {
    ++*static_cast<int*>(ctx);
    return 0;
  }
};

}  // namespace quillory::testing
