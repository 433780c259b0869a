// query_row / query_rows / execute: binding, stepping, and the adapters that
// map a missing row at each call site.
#include "core/store/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace quillory {
namespace {

// Each test gets its own in-memory database, since gtest builds a new fixture for every test. The
// three seeded rows matter to the expectations below: n1 and n2 share stack s1, while n3 has a
// NULL stack_id for the mapper failures.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A fatal failure in SetUp keeps gtest from running the test body, so conn() is not
    // dereferenced while conn_ is still empty.
    ASSERT_TRUE(c);
    conn_.emplace(std::move(*c));
    ASSERT_TRUE(conn().execute_batch(
        "CREATE TABLE notes(id TEXT PRIMARY KEY, stack_id TEXT, modified_at TEXT);"
        "INSERT INTO notes VALUES ('n1', 's1', 'a'), ('n2', 's1', 'b'), ('n3', NULL, 'c');"));
  }
  Connection& conn() { return *conn_; }
  std::optional<Connection> conn_;
};

// Both too few and too many values are refused, by query_row and query_rows alike. The error
// carries the count given in a and the count the statement expects in b: three placeholders with
// two values answer a = 2, b = 3.
TEST_F(QueryTest, ParameterCountMustMatchBeforeAnythingIsStepped) {
  struct Case {
    const char* sql;
    std::vector<SqlValue> params;
    std::int64_t given, expected;
  };
  const Case cases[] = {
      {"SELECT ?1", {}, 0, 1},
      {"SELECT 1", {SqlValue(1)}, 1, 0},
      {"SELECT ?1", {SqlValue(1), SqlValue(2)}, 2, 1},
      {"SELECT ?1, ?2, ?3", {SqlValue(1), SqlValue(2)}, 2, 3},
  };
  for (const auto& c : cases) {
    auto one = query_row(conn(), c.sql, Params(c.params), rows::value0);
    ASSERT_FALSE(one) << c.sql;
    EXPECT_EQ(one.error().kind, SqliteError::Kind::parameter_count) << c.sql;
    EXPECT_EQ(one.error().a, c.given) << c.sql;
    EXPECT_EQ(one.error().b, c.expected) << c.sql;
    auto many = query_rows(conn(), c.sql, Params(c.params), rows::value0);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().kind, SqliteError::Kind::parameter_count);
  }
  // A write with the wrong count changes nothing.
  auto w = execute(conn(), "DELETE FROM notes WHERE id = ?1", {});
  ASSERT_FALSE(w);
  // All three seeded rows are still there after the refused DELETE.
  EXPECT_EQ(*query_row(conn(), "SELECT count(*) FROM notes", {}, rows::i64_0), 3);
}

TEST_F(QueryTest, ValuesBindByKind) {
  // ?4 appears twice, so six values fill seven result columns. Columns 0 to 5 hold type names and
  // column 6 holds the 0 or 1 of the NULL check. A bool and a filled optional<int> both arrive as
  // integer, and an empty Bytes stays a blob.
  auto row = query_row(conn(), "SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), typeof(?5), typeof(?6), ?4 IS NULL",
                       {SqlValue(), SqlValue(true), SqlValue(2.5), SqlValue(""), SqlValue(Bytes{}), std::optional<int>(4)},
                       [](const Row& r) -> SqlResult<std::string> {
                         std::string s;
                         for (int i = 0; i < 6; ++i) s += *r.text(i) + ",";
                         return s + std::to_string(*r.i64(6));
                       });
  ASSERT_TRUE(row) << row.error().text();
  // An empty text stays a text, never NULL.
  EXPECT_EQ(*row, "null,integer,real,text,blob,integer,0");

  // A Timestamp binds as UTC text with three fraction digits; the trailing 041 of the millisecond
  // count must keep its leading zero as .041.
  const Timestamp t{std::chrono::milliseconds(1772874302041)};
  auto stamp = query_row(conn(), "SELECT ?1", {t}, rows::text0);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, "2026-03-07T09:05:02.041Z");
}

// The subtraction gives the smallest 64-bit integer, whose absolute value does not fit in 64 bits,
// so SQLite's abs() raises an error when that row is computed.
TEST_F(QueryTest, QueryRowReadsOnlyTheFirstRow) {
  // The second row would fail (integer overflow) if it were ever stepped.
  const char* sql = "SELECT 1 UNION ALL SELECT abs(-9223372036854775807 - 1)";
  auto first = query_row(conn(), sql, {}, rows::i64_0);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, 1);
  // query_rows steps to the end, reaches the overflowing row and fails, even though the first row
  // was read without trouble.
  auto all = query_rows(conn(), sql, {}, rows::i64_0);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind, SqliteError::Kind::result_code);
}

// SQLite applies all changes of a RETURNING statement during the first step, before it hands out a
// row. Reading one row through query_row therefore still updates both n1 and n2.
TEST_F(QueryTest, ReturningUpdateChangesAllOnTheFirstStep) {
  auto moved = query_row(conn(), "UPDATE notes SET modified_at = ?1 WHERE stack_id = ?2 RETURNING id", {"z", "s1"},
                         rows::text0);
  ASSERT_TRUE(moved);
  auto changed = query_row(conn(), "SELECT count(*) FROM notes WHERE modified_at = 'z'", {}, rows::i64_0);
  EXPECT_EQ(*changed, 2);

  // An UPDATE that matches nothing returns no row, which is how a caller learns that the id does
  // not exist. error_if_no_row swaps that outcome for the error passed in.
  auto missing = error_if_no_row(
      query_row(conn(), "UPDATE notes SET modified_at = ?1 WHERE id = ?2 RETURNING stack_id", {"q", "nope"},
                rows::text0),
      CoreError::not_found());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::not_found);
}

// The same missing row becomes a success holding an empty optional through absent_if_no_row, and a
// db error with a general user message through core_result.
TEST_F(QueryTest, EachCallSiteMapsAMissingRow) {
  const char* sql = "SELECT stack_id FROM notes WHERE id = ?1";
  auto absent = absent_if_no_row(query_row(conn(), sql, {"nope"}, rows::text0));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  auto present = absent_if_no_row(query_row(conn(), sql, {"n1"}, rows::text0));
  ASSERT_TRUE(present);
  // The first dereference opens the result, the second the optional inside it.
  EXPECT_EQ(**present, "s1");
  auto as_db = core_result(query_row(conn(), sql, {"nope"}, rows::text0));
  ASSERT_FALSE(as_db);
  EXPECT_EQ(as_db.error().code(), ErrorCode::db);
  EXPECT_EQ(as_db.error().user_message(), "Quillory could not read or write its database.");
  // A failure that is not a missing row is never turned into an absent value.
  auto strict = absent_if_no_row(query_row(conn(), sql, {"n3"}, rows::text0));
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().code(), ErrorCode::db);
}

// No matching rows is a success with an empty list, unlike query_row, where it is an error.
TEST_F(QueryTest, QueryRowsKeepsOrderAndFailsWhole) {
  auto none = query_rows(conn(), "SELECT id FROM notes WHERE stack_id = ?1", {"none"}, rows::text0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  auto ids = query_rows(conn(), "SELECT id FROM notes ORDER BY id DESC", {}, rows::text0);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"n3", "n2", "n1"}));

  // n3's NULL stack fails the whole list, rows before it included.
  auto stacks = query_rows(conn(), "SELECT stack_id FROM notes ORDER BY id", {}, rows::text0);
  ASSERT_FALSE(stacks);
  EXPECT_EQ(stacks.error().kind, SqliteError::Kind::column_type);
}

TEST_F(QueryTest, TextListsBindAsTextsAndCountLikeValues) {
  const std::vector<std::string> ids{"n3", "", "n1"};
  auto types = query_row(conn(), "SELECT typeof(?1) || typeof(?2) || typeof(?3)", Params(std::span(ids)), rows::text0);
  ASSERT_TRUE(types);
  EXPECT_EQ(*types, "texttexttext");  // the empty text too

  // Visiting stops at the first failure of the visitor and leaves the
  // statement reusable.
  std::vector<std::string> seen;
  // The empty id matches nothing, so the visitor sees n1 and then n3, and fails on the second.
  auto each = query_each(conn(), "SELECT id FROM notes WHERE id IN (?1, ?2, ?3) ORDER BY id", Params(std::span(ids)),
                         [&](const Row& r) -> SqlStatus {
                           // emplace_back builds an owned string from the view, so seen does not
                           // depend on the statement once the visit is over.
                           seen.emplace_back(*r.text_view(0));
                           if (seen.size() == 1) return {};
                           return sql_fail(SqliteError::missing_row());
                         });
  ASSERT_FALSE(each);
  // The visitor's own error comes back to the caller with its kind unchanged.
  EXPECT_EQ(each.error().kind, SqliteError::Kind::no_row);
  EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n3"}));

  // Three texts are checked against two and then four placeholders, so a text list is counted in
  // both directions just as single values are.
  for (const auto& [sql, given, expected] : {std::tuple{"SELECT ?1, ?2", 3, 2}, std::tuple{"SELECT ?1, ?2, ?3, ?4", 3, 4}}) {
    auto wrong = query_each(conn(), sql, Params(std::span(ids)), [](const Row&) -> SqlStatus { return {}; });
    ASSERT_FALSE(wrong) << sql;
    EXPECT_EQ(wrong.error().kind, SqliteError::Kind::parameter_count) << sql;
    EXPECT_EQ(wrong.error().a, given) << sql;
    EXPECT_EQ(wrong.error().b, expected) << sql;
  }
}

// SQLite refuses new bindings on a statement that was stepped and not reset. Running one cached
// statement through three different failures and then a success shows that each of them leaves it
// ready for the next call.
TEST_F(QueryTest, AStatementIsReusableAfterEveryOutcome) {
  auto st = conn().prepare_cached("SELECT stack_id FROM notes WHERE id = ?1");
  ASSERT_TRUE(st);
  EXPECT_FALSE(query_row(*st, {"n3"}, rows::text0));              // mapper failure
  EXPECT_FALSE(query_row(*st, {"nope"}, rows::text0));            // no row
  EXPECT_FALSE(query_row(*st, {}, rows::text0));                  // bind failure
  auto ok = query_row(*st, {"n1"}, rows::text0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "s1");
}

// execute answers the number of rows changed, here n1 and n2.
TEST_F(QueryTest, ExecuteAnswersChangedRowsAndConstraintFailures) {
  auto n = execute(conn(), "UPDATE notes SET modified_at = 'x' WHERE stack_id = ?1", {"s1"});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2);
  // The id n1 is already taken, so the primary key refuses the insert. The error is reported as
  // db, yet the SQLite error stays reachable through sqlite() for callers that need the cause.
  auto bad = core_result(execute(conn(), "INSERT INTO notes VALUES ('n1', 's', 'm')", {}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), ErrorCode::db);
  EXPECT_EQ(bad.error().sqlite()->primary_code(), SQLITE_CONSTRAINT);
}

}  // namespace
}  // namespace quillory
