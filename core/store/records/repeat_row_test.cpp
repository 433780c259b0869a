/*
 * Runs repeat_from_row over real SQLite rows to check that one readable rule comes back and every
 * damaged value reads as no repeat without failing the list.
 */
#include "core/store/records/repeat_row.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/store/query.h"

namespace quillory {
namespace {

TEST(RepeatRowTest, AnythingButAReadableRuleIsNoRepeat) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  // The repeat column has no declared type, so 42 stays an integer instead of being turned into
  // text. The cast in row 6 makes a text whose first byte, ff, is invalid UTF-8.
  ASSERT_TRUE(conn->execute_batch(
      "CREATE TABLE notes(id INTEGER PRIMARY KEY, repeat);"
      "INSERT INTO notes VALUES (1, '{\"unit\":\"week\",\"every\":2,\"weekday\":\"monday\",\"dayOfMonth\":null}'),"
      "(2, NULL), (3, 42), (4, '{\"unit\":\"day\",\"every\":0}'), (5, 'garbage'), (6, CAST(x'ff7b' AS TEXT));"));
  auto rows = query_rows(*conn, "SELECT repeat FROM notes ORDER BY id", {},
                         [](const Row& row) { return repeat_from_row(row, 0); });
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 6u);
  EXPECT_EQ((*rows)[0], (Repeat{RepeatUnit::week, 2, DayOfWeek::monday, std::nullopt}));
  for (std::size_t i = 1; i < rows->size(); ++i) EXPECT_FALSE((*rows)[i]) << i;

  // The row has one column, so index 3 must be an error.
  auto out_of_row = query_row(*conn, "SELECT repeat FROM notes WHERE id = 1", {},
                              [](const Row& row) { return repeat_from_row(row, 3); });
  EXPECT_FALSE(out_of_row);
}

}  // namespace
}  // namespace quillory
