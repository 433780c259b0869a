// Bench support: a store opened in a temporary folder with one stack to write
// into. A bench cannot go on without its store, so failures end the program.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace quillory::bench {

// About 1 KB of ordinary note text: paragraphs, a list, a link, a hashtag.
inline std::string note_html(int i) {
  std::string n = std::to_string(i);
  std::string html = "<h2>Meeting " + n + "</h2><p>We talked about the plan for the next quarter and who takes which "
                     "part of the work. Anna will draft the budget by Friday; Tom checks the numbers with "
                     "finance before the review. #planning</p><ul><li><p>Book the room for the workshop " + n +
                     "</p></li><li><p>Send the agenda to everyone on the list</p></li><li><p>Collect the "
                     "feedback from the last round</p></li></ul><p>Notes from the call: the supplier can "
                     "deliver in two weeks if we confirm the order today. See <a href=\"https://example.com/"
                     "orders/" + n + "\">the order page</a> for the details and the terms.</p><p>Open "
                     "questions: travel, the second trainer, and whether the workshop moves online. We meet "
                     "again next Tuesday to decide, with everything prepared in advance.</p>";
  return html;
}

// One more stack in the store.
inline void add_stack(const Store& store, const char* stack_id) {
  auto added = store_write(store, [&](Connection& c) {
    return core_result(execute(c,
                               "INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES "
                               "(?1, 'Bench', 0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                               {stack_id}));
  });
  if (!added) std::abort();
}

inline Store open_store_with_stack(const std::filesystem::path& db, const char* stack_id) {
  auto s = store_open(db);
  if (!s) {
    std::fprintf(stderr, "store_open failed: %s\n", s.error().display().c_str());
    std::abort();
  }
  add_stack(*s, stack_id);
  return std::move(*s);
}

// The bare side of a listing: prepares `sql` on the connection, binds ?1 to
// `stack` when given (the other parameters stay NULL), and steps every row,
// reading the five listing columns (id, created_at, pinned, kind, color) as
// SQLite answers them, without converting them. Answers the row count.
inline Result<int> bare_listing_rows(Connection& c, const std::string& sql, const char* stack = nullptr) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(c.handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    return fail(CoreError::internal());
  }
  if (stack != nullptr) sqlite3_bind_text(st, 1, stack, -1, SQLITE_STATIC);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
    benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 2));
    benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
    benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
    ++rows;
  }
  sqlite3_finalize(st);
  return rows;
}

}  // namespace quillory::bench
