// Column readers over the current row of a statement.
#include "core/store/row.h"

#include <sqlite3.h>

#include <limits>

#include "core/json/json_read.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// The fallback covers SQLITE_NULL and would also take a code not listed here.
const char* sql_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

}  // namespace

// The statement is borrowed: Row never finalizes it, so it must outlive the Row.
Row::Row(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {}

int Row::column_count() const { return columns_; }

namespace {

// Copies the bytes, so the result stays valid after the statement steps on. SQLite answers a null
// pointer for a zero-length blob, so x'' and NULL both give empty Bytes here; callers test the
// type first to tell them apart.
Bytes blob_of(sqlite3_value* v) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
  const int n = sqlite3_value_bytes(v);
  if (p == nullptr || n <= 0) return {};
  return Bytes(p, p + n);
}

}  // namespace

SqliteError Row::type_mismatch(int i) const {
  // SQLite answers a null name when it runs out of memory; the error then carries an empty one.
  const char* name = sqlite3_column_name(stmt_, i);
  return SqliteError::column_type_mismatch(i, name != nullptr ? name : "",
                                           sql_type_name(sqlite3_column_type(stmt_, i)));
}

// Meant for a value already refused, so the extra UTF-8 pass costs nothing on good rows.
// 'yesterday' is valid text and becomes a type mismatch; the bytes ff 41 become a UTF-8 error.
SqliteError Row::refused_text(int i, sqlite3_value* v) const {
  if (type_of(v) == SQLITE_TEXT && !text_utf8_valid(text_of(v))) return SqliteError::utf8(i);
  return type_mismatch(i);
}

// ---- strict ----

SqlResult<std::string_view> Row::strict_text_of(int i, sqlite3_value* v) const {
  // The type has to be tested before text_of, because SQLite would otherwise convert the value: an
  // INTEGER 5 would read as "5".
  if (type_of(v) != SQLITE_TEXT) return sql_fail(type_mismatch(i));
  std::string_view t = text_of(v);
  if (!text_utf8_valid(t)) return sql_fail(SqliteError::utf8(i));
  return t;
}

SqlResult<std::string_view> Row::text_view(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  return strict_text_of(i, cell(i));
}

SqlResult<std::string> Row::text(int i) const {
  QUILLORY_TRY_ASSIGN(auto t, text_view(i));
  // The copy frees the answer from SQLite's buffer, which the next step may overwrite.
  return std::string(t);
}

SqlResult<std::optional<std::string>> Row::opt_text(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // NULL is settled first, since strict_text_of would refuse it as a type mismatch.
  if (type_of(v) == SQLITE_NULL) return std::optional<std::string>();
  QUILLORY_TRY_ASSIGN(auto t, strict_text_of(i, v));
  return std::optional<std::string>(std::string(t));
}

SqlResult<std::int64_t> Row::i64(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // Nothing is converted: 1.5 and the text '1' are both refused.
  if (type_of(v) != SQLITE_INTEGER) return sql_fail(type_mismatch(i));
  return static_cast<std::int64_t>(sqlite3_value_int64(v));
}

SqlResult<std::uint32_t> Row::count_u32(int i) const {
  QUILLORY_TRY_ASSIGN(auto v, i64(i));
  // Checked before the cast, which would wrap silently: 4294967296 would become 0 and -1 would
  // become 4294967295.
  if (v < 0 || v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return sql_fail(SqliteError::integer_range(i, v));
  }
  return static_cast<std::uint32_t>(v);
}

SqlResult<bool> Row::boolean(int i) const {
  QUILLORY_TRY_ASSIGN(auto v, i64(i));
  // Any nonzero integer counts as true, so 2 and -1 do as well.
  return v != 0;
}

SqlResult<double> Row::number(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  const int t = type_of(v);
  // Text such as '7' is refused though SQLite could convert it. Integers beyond 2^53 in size may
  // be rounded when read as a double.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return sql_fail(type_mismatch(i));
  return sqlite3_value_double(v);
}

SqlResult<Bytes> Row::bytes(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // TEXT is refused too; lenient_bytes is the reader that takes either type.
  if (type_of(v) != SQLITE_BLOB) return sql_fail(type_mismatch(i));
  return blob_of(v);
}

SqlResult<std::optional<Bytes>> Row::opt_bytes(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  const int t = type_of(v);
  if (t == SQLITE_NULL) return std::optional<Bytes>();
  if (t != SQLITE_BLOB) return sql_fail(type_mismatch(i));
  return std::optional<Bytes>(blob_of(v));
}

SqlResult<Timestamp> Row::stamp_of(int i, sqlite3_value* v) const {
  // Read in place: stamps are on every listed row, and a copy per column
  // showed up as a large share of the stream query's cost.
  if (type_of(v) != SQLITE_TEXT) return sql_fail(type_mismatch(i));
  auto parsed = time_stamp_from_text(text_of(v));
  // The parser gives no reason for refusing, so refused_text works out which error applies.
  if (!parsed) return sql_fail(refused_text(i, v));
  return *parsed;
}

SqlResult<Timestamp> Row::stamp(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  return stamp_of(i, cell(i));
}

SqlResult<std::optional<Timestamp>> Row::opt_stamp(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // Only NULL means absent; text that does not parse still fails the read.
  if (type_of(v) == SQLITE_NULL) return std::optional<Timestamp>();
  QUILLORY_TRY_ASSIGN(auto s, stamp_of(i, v));
  return std::optional<Timestamp>(s);
}

SqlResult<SqlValue> Row::value(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // The switch follows the stored type, so 3 stays an integer and 1.5 a real. NULL takes the
  // default branch and gives an empty SqlValue.
  switch (type_of(v)) {
    case SQLITE_INTEGER: return SqlValue(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      QUILLORY_TRY_ASSIGN(auto t, strict_text_of(i, v));
      return SqlValue(std::string(t));
    }
    case SQLITE_BLOB: return SqlValue(blob_of(v));
    default: return SqlValue();
  }
}

// ---- lenient ----

SqlResult<std::optional<std::string>> Row::lenient_text(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // The result is a success holding nothing, not an error, so a caller must look at both layers:
  // the read, then the optional.
  if (type_of(v) != SQLITE_TEXT) return std::optional<std::string>();
  std::string_view t = text_of(v);
  if (!text_utf8_valid(t)) return std::optional<std::string>();
  return std::optional<std::string>(std::string(t));
}

SqlResult<std::optional<std::string>> Row::lenient_text_bytes(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  if (type_of(v) != SQLITE_TEXT) return std::optional<std::string>();
  // Bytes such as ff 41 pass through unchanged, so a caller that needs valid UTF-8 must check for
  // itself.
  return std::optional<std::string>(std::string(text_of(v)));
}

SqlResult<std::optional<Bytes>> Row::lenient_bytes(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  const int t = type_of(v);
  // TEXT is copied byte for byte, so ff 41 stored as text gives the same Bytes as the blob
  // x'ff41'. Numbers and NULL are absent.
  if (t == SQLITE_TEXT) {
    std::string_view s = text_of(v);
    return std::optional<Bytes>(Bytes(s.begin(), s.end()));
  }
  if (t == SQLITE_BLOB) return std::optional<Bytes>(blob_of(v));
  return std::optional<Bytes>();
}

SqlResult<std::optional<Timestamp>> Row::lenient_stamp_text(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  if (type_of(v) != SQLITE_TEXT) return std::optional<Timestamp>();
  // The parser accepts ASCII only, so text that parses is valid UTF-8.
  return time_stamp_from_text(text_of(v));
}

SqlResult<std::optional<nlohmann::json>> Row::lenient_json_value(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  if (type_of(v) != SQLITE_TEXT) return std::optional<nlohmann::json>();
  std::string_view t = text_of(v);
  // The raw bytes go to the parser without a UTF-8 check here, unlike lenient_json_object, which
  // gets its text through lenient_text.
  auto parsed = json_parse_value_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
  if (!parsed) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(std::move(*parsed));
}

SqlResult<std::optional<nlohmann::json>> Row::lenient_json_object(int i) const {
  // Only an index out of range leaves here as a failure; wrong types and invalid UTF-8 arrive as
  // an empty optional.
  QUILLORY_TRY_ASSIGN(auto t, lenient_text(i));
  if (!t) return std::optional<nlohmann::json>();
  auto parsed = json_parse_value(*t);
  // Valid JSON of another shape is dropped as well: '[]' parses but is absent here.
  if (!parsed || !parsed->is_object()) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(std::move(*parsed));
}

SqlResult<std::int64_t> Row::lenient_count_above_zero(int i) const {
  if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
  sqlite3_value* v = cell(i);
  // Zero doubles as the answer for anything unusable: NULL, '3' and -5 all give 0, so a caller
  // cannot tell them from a stored 0.
  if (type_of(v) != SQLITE_INTEGER) return std::int64_t{0};
  const std::int64_t n = sqlite3_value_int64(v);
  return n > 0 ? n : 0;
}

}  // namespace quillory
