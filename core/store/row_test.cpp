// Column readers: what each strict reader accepts and refuses, and what each
// lenient reader turns into an absent value.
#include "core/store/row.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {
namespace {

// Two lower-case digits per byte, high half first, so the bytes ff 41 show as "ff41". Bytes that
// are not valid UTF-8 can thus be compared and printed as plain text.
std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// The names appear in the expected texts after "err:", so renaming one here means changing the
// cases too. A kind without a case label would show as "?".
const char* kind_name(SqliteError::Kind k) {
  switch (k) {
    case SqliteError::Kind::result_code: return "result_code";
    case SqliteError::Kind::parameter_count: return "parameter_count";
    case SqliteError::Kind::no_row: return "no_row";
    case SqliteError::Kind::column_out_of_range: return "column_out_of_range";
    case SqliteError::Kind::column_type: return "column_type";
    case SqliteError::Kind::integer_out_of_range: return "integer_out_of_range";
    case SqliteError::Kind::invalid_utf8: return "invalid_utf8";
  }
  return "?";
}

// Each reader's answer as one comparable text: "err:<kind>", "absent" or a value.
template <class T, class F>
std::string show(const SqlResult<T>& r, F fmt) {
  // Only the kind of the error is kept; the column index, name and SQL type it carries are checked
  // in TypeMismatchNamesTheColumnAndItsType.
  if (!r) return std::string("err:") + kind_name(r.error().kind);
  return fmt(*r);
}
// Unwraps two layers: a failed read shows its error kind, a successful read without a value shows
// "absent". A present but empty text shows as "", so the two stay distinct.
template <class T, class F>
std::string show_opt(const SqlResult<std::optional<T>>& r, F fmt) {
  if (!r) return std::string("err:") + kind_name(r.error().kind);
  if (!*r) return "absent";
  return fmt(**r);
}

using Reader = std::function<std::string(const Row&, int)>;

// Maps the reader name used in a Case to a call that gives its answer as text. Readers of
// different result types thereby share one signature and one test body.
const std::map<std::string, Reader>& readers() {
  auto str = [](const std::string& s) { return s; };
  // Also serves booleans: to_string promotes them to int, so true shows as "1".
  auto num = [](auto v) { return std::to_string(v); };
  // Shows the raw tick count, which the cases compare with milliseconds since 1970.
  auto stamp = [](Timestamp t) { return std::to_string(t.time_since_epoch().count()); };
  // nlohmann::json keeps object keys sorted, so {"b":1,"a":2} is dumped as {"a":2,"b":1}, whatever
  // the order in the column.
  auto json = [](const nlohmann::json& j) { return j.dump(); };
  // Built on the first call and kept. The entries must capture the formatters by value: those are
  // locals of this call, and references to them would dangle once it returns.
  static const std::map<std::string, Reader> m{
      {"text", [=](const Row& r, int i) { return show(r.text(i), str); }},
      {"opt_text", [=](const Row& r, int i) { return show_opt(r.opt_text(i), str); }},
      {"i64", [=](const Row& r, int i) { return show(r.i64(i), num); }},
      {"u32", [=](const Row& r, int i) { return show(r.count_u32(i), num); }},
      {"bool", [=](const Row& r, int i) { return show(r.boolean(i), num); }},
      {"number", [=](const Row& r, int i) { return show(r.number(i), [](double d) { return std::to_string(d); }); }},
      {"bytes", [=](const Row& r, int i) { return show(r.bytes(i), hex); }},
      {"opt_bytes", [=](const Row& r, int i) { return show_opt(r.opt_bytes(i), hex); }},
      {"stamp", [=](const Row& r, int i) { return show(r.stamp(i), stamp); }},
      {"opt_stamp", [=](const Row& r, int i) { return show_opt(r.opt_stamp(i), stamp); }},
      {"kind", [=](const Row& r, int i) { return show(column_kind(r, i), [](Kind k) { return std::to_string(int(k)); }); }},
      {"kind_source", [=](const Row& r, int i) {
         // Enum values are compared by number, here and in the entries below, so reordering the
         // enumerators changes what the cases must expect.
         return show(column_kind_source(r, i), [](KindSource k) { return std::to_string(int(k)); });
       }},
      {"color", [=](const Row& r, int i) {
         return show_opt(column_opt_paper_color(r, i), [](PaperColor c) { return std::to_string(int(c)); });
       }},
      {"sync", [=](const Row& r, int i) {
         return show(column_stack_sync(r, i), [](StackSync s) { return std::to_string(int(s)); });
       }},
      {"view", [=](const Row& r, int i) {
         return show(column_stack_view(r, i), [](StackView v) { return std::to_string(int(v)); });
       }},
      {"lenient_text", [=](const Row& r, int i) { return show_opt(r.lenient_text(i), str); }},
      {"lenient_text_bytes", [=](const Row& r, int i) {
         // Shown as hex because this reader lets invalid UTF-8 through.
         return show_opt(r.lenient_text_bytes(i), [](const std::string& s) { return hex(Bytes(s.begin(), s.end())); });
       }},
      {"lenient_bytes", [=](const Row& r, int i) { return show_opt(r.lenient_bytes(i), hex); }},
      {"lenient_stamp_text", [=](const Row& r, int i) { return show_opt(r.lenient_stamp_text(i), stamp); }},
      {"lenient_json_value", [=](const Row& r, int i) { return show_opt(r.lenient_json_value(i), json); }},
      {"lenient_json_object", [=](const Row& r, int i) { return show_opt(r.lenient_json_object(i), json); }},
      {"lenient_count", [=](const Row& r, int i) { return show(r.lenient_count_above_zero(i), num); }},
  };
  return m;
}

// One row of the table below: evaluate expr, read it with the named reader, compare the shown
// answer with expect.
struct Case {
  const char* expr;    // the one column, as SQL
  // Must be a key of readers().
  const char* reader;
  // "err:" and an error kind, "absent", or the value as the reader's formatter shows it.
  const char* expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// It makes a failing parameter print as, say, "text on NULL".
void PrintTo(const Case& c, std::ostream* os) { *os << c.reader << " on " << c.expr; }

class RowReaderTest : public ::testing::TestWithParam<Case> {};

// No table is needed: a literal in a SELECT already has the storage type under test.
TEST_P(RowReaderTest, ReadsOrRefuses) {
  const Case& c = GetParam();
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  // at() throws on a misspelt reader name, which fails that case.
  const Reader& read = readers().at(c.reader);
  // The reader's own failure is turned into text inside the mapper, so the mapper always succeeds.
  // A failed query_row therefore means the SQL itself did not run, which the assertion below
  // reports apart from a wrong answer.
  auto got = query_row(*conn, std::string("SELECT ") + c.expr + " AS c", {},
                       [&](const Row& r) -> SqlResult<std::string> { return read(r, 0); });
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, c.expect) << c.reader << " on " << c.expr;
}

// 2026-03-07T09:05:02.041Z in milliseconds since 1970.
#define STAMP_MS "1772874302041"

// CAST(x'ff41' AS TEXT) yields TEXT that is not valid UTF-8, as the byte ff never occurs in it; it
// separates the UTF-8 error from the type mismatch. The u32 cases sit on both sides of each limit:
// 0 and 4294967295 pass, -1 and 4294967296 do not. Enum words differing only in case or by a
// leading space check that the match is exact.
INSTANTIATE_TEST_SUITE_P(
    Columns, RowReaderTest,
    ::testing::Values(
        // text and its optional and lenient forms
        Case{"'abc'", "text", "abc"}, Case{"''", "text", ""}, Case{"NULL", "text", "err:column_type"},
        Case{"5", "text", "err:column_type"}, Case{"CAST(x'ff41' AS TEXT)", "text", "err:invalid_utf8"},
        Case{"NULL", "opt_text", "absent"}, Case{"x'41'", "opt_text", "err:column_type"},
        Case{"NULL", "lenient_text", "absent"}, Case{"x'41'", "lenient_text", "absent"},
        Case{"CAST(x'ff41' AS TEXT)", "lenient_text", "absent"},
        Case{"CAST(x'ff41' AS TEXT)", "lenient_text_bytes", "ff41"}, Case{"x'41'", "lenient_text_bytes", "absent"},
        // integers, booleans, numbers
        Case{"-9", "i64", "-9"}, Case{"1.5", "i64", "err:column_type"}, Case{"'1'", "i64", "err:column_type"},
        Case{"0", "u32", "0"}, Case{"4294967295", "u32", "4294967295"},
        Case{"4294967296", "u32", "err:integer_out_of_range"}, Case{"-1", "u32", "err:integer_out_of_range"},
        Case{"'3'", "u32", "err:column_type"},
        Case{"2", "bool", "1"}, Case{"0", "bool", "0"}, Case{"1.0", "bool", "err:column_type"},
        Case{"'1'", "bool", "err:column_type"},
        Case{"7", "number", "7.000000"}, Case{"2.5", "number", "2.500000"}, Case{"'7'", "number", "err:column_type"},
        Case{"NULL", "lenient_count", "0"}, Case{"0", "lenient_count", "0"}, Case{"-5", "lenient_count", "0"},
        Case{"'3'", "lenient_count", "0"}, Case{"7", "lenient_count", "7"},
        // bytes
        Case{"x'00ff'", "bytes", "00ff"}, Case{"x''", "bytes", ""}, Case{"'ab'", "bytes", "err:column_type"},
        Case{"NULL", "opt_bytes", "absent"}, Case{"CAST(x'ff41' AS TEXT)", "lenient_bytes", "ff41"},
        Case{"x'0102'", "lenient_bytes", "0102"}, Case{"5", "lenient_bytes", "absent"},
        // stamps
        Case{"'2026-03-07T09:05:02.041Z'", "stamp", STAMP_MS}, Case{"'yesterday'", "stamp", "err:column_type"},
        Case{"NULL", "stamp", "err:column_type"}, Case{"NULL", "opt_stamp", "absent"},
        Case{"'yesterday'", "opt_stamp", "err:column_type"}, Case{"CAST(x'ff41' AS TEXT)", "stamp", "err:invalid_utf8"},
        Case{"CAST(x'ff41' AS TEXT)", "opt_stamp", "err:invalid_utf8"},
        Case{"'2026-03-07T09:05:02.041Z'", "lenient_stamp_text", STAMP_MS},
        Case{"'yesterday'", "lenient_stamp_text", "absent"}, Case{"x'41'", "lenient_stamp_text", "absent"},
        // enum words match exactly
        Case{"'note'", "kind", "0"}, Case{"'long'", "kind", "9"}, Case{"'Note'", "kind", "err:column_type"},
        Case{"' note'", "kind", "err:column_type"}, Case{"NULL", "kind", "err:column_type"},
        Case{"'manual'", "kind_source", "1"}, Case{"'Manual'", "kind_source", "err:column_type"},
        Case{"CAST(x'ff41' AS TEXT)", "kind", "err:invalid_utf8"}, Case{"5", "color", "err:column_type"},
        Case{"CAST(x'ff41' AS TEXT)", "color", "err:invalid_utf8"}, Case{"NULL", "color", "absent"}, Case{"'gray'", "color", "7"}, Case{"'grey'", "color", "err:column_type"},
        Case{"'onedrive'", "sync", "2"}, Case{"'OneDrive'", "sync", "err:column_type"},
        Case{"'grid'", "view", "1"}, Case{"'gri'", "view", "err:column_type"},
        // JSON
        Case{"'[]'", "lenient_json_value", "[]"}, Case{"'[]'", "lenient_json_object", "absent"},
        Case{"' {\"b\":1,\"a\":2} '", "lenient_json_object", "{\"a\":2,\"b\":1}"},
        Case{"'not json'", "lenient_json_value", "absent"}, Case{"'{} x'", "lenient_json_value", "absent"},
        Case{"NULL", "lenient_json_value", "absent"}, Case{"NULL", "lenient_json_object", "absent"},
        Case{"x'7b7d'", "lenient_json_object", "absent"}, Case{"3", "lenient_json_value", "absent"}));
#undef STAMP_MS

TEST(RowTest, TypeMismatchNamesTheColumnAndItsType) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  // Indexes count from zero, so 1 is the NULL column. Its alias is what the error must name.
  auto r = query_row(*conn, "SELECT 1 AS a, NULL AS tag_name", {}, [](const Row& row) { return row.text(1); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SqliteError::Kind::column_type);
  // For a type mismatch, `a` holds the column index and `message` the column name.
  EXPECT_EQ(r.error().a, 1);
  EXPECT_EQ(r.error().message, "tag_name");
  EXPECT_EQ(r.error().sql_type, "NULL");

  // One more than a uint32 can hold; the error must carry the refused value itself in `b`, not a
  // truncated one.
  auto big = query_row(*conn, "SELECT 4294967296", {}, [](const Row& row) { return row.count_u32(0); });
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().b, 4294967296);
}

// Being lenient covers the value, not the index: asking for a column the statement lacks is an
// error in both families.
TEST(RowTest, IndexOutOfRangeFailsStrictAndLenientReadersAlike) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  // Walking the whole map means a reader added there is covered here too.
  for (const auto& [name, read] : readers()) {
    auto got = query_row(*conn, "SELECT 1, 2", {},
                         [&](const Row& r) -> SqlResult<std::string> { return read(r, 2); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "err:column_out_of_range") << name;
  }
}

TEST(RowTest, ValueReaderKeepsEachType) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  // Five readable columns, one per storage type, then one of invalid UTF-8 that value() must
  // refuse.
  auto row = query_row(*conn, "SELECT NULL, 3, 1.5, 'é', x'01', CAST(x'ff' AS TEXT)", {},
                       [](const Row& r) -> SqlResult<std::vector<SqlValue>> {
                         std::vector<SqlValue> out;
                         // Stops before column 5, which is expected to fail and is read
                         // separately.
                         for (int i = 0; i < 5; ++i) {
                           auto v = r.value(i);
                           if (!v) return sql_fail(v.error());
                           out.push_back(*v);
                         }
                         auto bad = r.value(5);
                         // The test of `bad` comes first because error() may only be asked of a
                         // failed result. Fatal GoogleTest assertions need a function returning
                         // void, so the mapper signals a wrong outcome by failing; missing_row
                         // serves only as that signal and surfaces in the ASSERT_TRUE below.
                         if (bad || bad.error().kind != SqliteError::Kind::invalid_utf8) {
                           return sql_fail(SqliteError::missing_row());
                         }
                         return out;
                       });
  ASSERT_TRUE(row) << row.error().text();
  // A default SqlValue stands for NULL.
  EXPECT_EQ((*row)[0], SqlValue());
  EXPECT_EQ((*row)[1], SqlValue(3));
  EXPECT_EQ((*row)[2], SqlValue(1.5));
  // A character outside ASCII, two bytes in UTF-8, shows that the check lets valid multi-byte text
  // through.
  EXPECT_EQ((*row)[3], SqlValue("é"));
  EXPECT_EQ((*row)[4], SqlValue(Bytes{1}));
}

}  // namespace
}  // namespace quillory
