// Connection: the statement cache and the transaction statements.
#include "core/store/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/store/query.h"

namespace quillory {
namespace {

// Each open of :memory: makes a separate database, so the tests share nothing.
Connection memory_connection() {
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c);
  return std::move(*c);
}

TEST(StatementCacheTest, ReusesAStatementByItsTextAndKeepsAtMost16) {
  Connection c = memory_connection();
  sqlite3_stmt* first = nullptr;
  {
    // The inner scope matters: the statement returns to the cache only when st is destroyed.
    auto st = c.prepare_cached("SELECT ?1");
    ASSERT_TRUE(st);
    first = st->handle();
  }
  {
    auto st = c.prepare_cached("SELECT ?1");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->handle(), first);
  }
  // With "SELECT ?1" that makes 41 distinct texts. "SELECT 15" pushes out the first of them, and
  // at the end 24 to 39 remain.
  for (int i = 0; i < 40; ++i) {
    auto st = c.prepare_cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(st);
  }
  EXPECT_EQ(c.cached_statement_count(), Connection::kStatementCacheSize);
}

TEST(StatementCacheTest, SameTextInUseTwiceGivesTwoStatements) {
  Connection c = memory_connection();
  auto a = c.prepare_cached("SELECT 1");
  // The first copy is still out, so the cache has nothing to offer and a second is prepared.
  auto b = c.prepare_cached("SELECT 1");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->handle(), b->handle());
}

TEST(StatementCacheTest, KeptStatementsOutlastTheCacheAndStayOnePerText) {
  Connection c = memory_connection();
  sqlite3_stmt* kept = nullptr;
  {
    auto st = c.prepare_kept("SELECT ?1");
    ASSERT_TRUE(st);
    kept = st->handle();
    ASSERT_TRUE(st->bind(1, SqlValue("left over")));
    ASSERT_EQ(st->step(), SQLITE_ROW);
  }
  // Each temporary is given back at the end of its own round, so the cache overflows while the
  // kept set is untouched.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(c.prepare_cached("SELECT " + std::to_string(i)));
  {
    // The same text twice at once: the second copy is not kept.
    auto st = c.prepare_kept("SELECT ?1");
    auto other = c.prepare_kept("SELECT ?1");
    ASSERT_TRUE(st && other);
    EXPECT_EQ(st->handle(), kept);
    EXPECT_NE(other->handle(), kept);
    ASSERT_EQ(st->step(), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(st->handle(), 0), SQLITE_NULL);  // back unbound
  }
  // Locals are destroyed in reverse order, so other comes back first and takes the place; st then
  // finds its text present and is finalized.
  EXPECT_EQ(c.kept_statement_count(), 1u);
  EXPECT_EQ(c.cached_statement_count(), Connection::kStatementCacheSize);
}

TEST(StatementCacheTest, AStatementComesBackUnboundAndReset) {
  Connection c = memory_connection();
  {
    auto st = c.prepare_cached("SELECT ?1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind(1, SqlValue("left over")));
    ASSERT_EQ(st->step(), SQLITE_ROW);  // left mid-run on purpose
  }
  auto st = c.prepare_cached("SELECT ?1");
  ASSERT_TRUE(st);
  ASSERT_EQ(st->step(), SQLITE_ROW);
  // NULL shows that the earlier binding was cleared, as ?1 is not bound again here.
  EXPECT_EQ(sqlite3_column_type(st->handle(), 0), SQLITE_NULL);
}

TEST(StatementCacheTest, BadSqlIsAResultCodeFailure) {
  Connection c = memory_connection();
  auto st = c.prepare_cached("SELEC 1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, SqliteError::Kind::result_code);
  EXPECT_EQ(st.error().primary_code(), SQLITE_ERROR);
  EXPECT_NE(st.error().message.find("syntax"), std::string::npos);
}

TEST(ConnectionTest, TransactionStatementsTrackAutocommit) {
  Connection c = memory_connection();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t(x)"));
  EXPECT_TRUE(c.in_autocommit());
  ASSERT_TRUE(c.begin_immediate());
  EXPECT_FALSE(c.in_autocommit());
  ASSERT_TRUE(execute(c, "INSERT INTO t VALUES (1)", {}));
  ASSERT_TRUE(c.rollback());
  EXPECT_TRUE(c.in_autocommit());
  // The insert ran inside the transaction, so a count of 0 proves that the rollback reached it.
  auto n = query_row(c, "SELECT count(*) FROM t", {}, rows::i64_0);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
  // COMMIT outside a transaction is SQLite's own error, not a crash.
  EXPECT_FALSE(c.commit());
}

TEST(ConnectionTest, StatementsSurviveAMoveOfTheConnection) {
  Connection c = memory_connection();
  auto st = c.prepare_cached("SELECT 7");
  ASSERT_TRUE(st);
  Connection moved = std::move(c);
  EXPECT_EQ(st->step(), SQLITE_ROW);
  // The new statement is prepared before the assignment releases the old one, so "SELECT 7" is
  // waiting and "SELECT 8" is out: a count of 1. At the end moved is destroyed before st, which
  // then finalizes its own statement.
  st = moved.prepare_cached("SELECT 8");  // the first goes back to the moved cache
  EXPECT_EQ(moved.cached_statement_count(), 1u);
}

TEST(ConnectionTest, AStatementOutlivingItsConnectionIsFinalizedSafely) {
  // Declared outside the block so that the statement outlives c; the optional lets it start empty.
  std::optional<SqlResult<Statement>> st;
  {
    Connection c = memory_connection();
    st = c.prepare_cached("SELECT 1");
    ASSERT_TRUE(*st);
  }
  st.reset();  // must not touch the closed connection's cache
}

}  // namespace
}  // namespace quillory
