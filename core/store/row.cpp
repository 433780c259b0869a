// Column readers over the current row of a statement.
#include "core/store/row.h"

#include <sqlite3.h>

#include <limits>

#include "core/json/json_read.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

const char* sql_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

Bytes blob_of(sqlite3_stmt* st, int i) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
  const int n = sqlite3_column_bytes(st, i);
  if (p == nullptr || n <= 0) return {};
  return Bytes(p, p + n);
}

}  // namespace

int Row::column_count() const { return sqlite3_column_count(stmt_); }

SqlStatus Row::check_index(int i) const {
  if (i < 0 || i >= column_count()) return sql_fail(SqliteError::column_index(i));
  return {};
}

int Row::type(int i) const { return sqlite3_column_type(stmt_, i); }

bool Row::is_null(int i) const { return type(i) == SQLITE_NULL; }

std::string_view Row::raw_text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  if (p == nullptr || n <= 0) return {};
  return {p, static_cast<std::size_t>(n)};
}

SqliteError Row::type_mismatch(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return SqliteError::column_type_mismatch(i, name != nullptr ? name : "", sql_type_name(type(i)));
}

// ---- strict ----

SqlResult<std::string_view> Row::text_view(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_TEXT) return sql_fail(type_mismatch(i));
  std::string_view t = raw_text(i);
  if (!text_utf8_valid(t)) return sql_fail(SqliteError::utf8(i));
  return t;
}

SqlResult<std::string> Row::text(int i) const {
  auto t = text_view(i);
  if (!t) return sql_fail(std::move(t.error()));
  return std::string(*t);
}

SqlResult<std::optional<std::string>> Row::opt_text(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) == SQLITE_NULL) return std::optional<std::string>();
  auto t = text(i);
  if (!t) return sql_fail(std::move(t.error()));
  return std::optional<std::string>(std::move(*t));
}

SqlResult<std::int64_t> Row::i64(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_INTEGER) return sql_fail(type_mismatch(i));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

SqlResult<std::uint32_t> Row::count_u32(int i) const {
  auto v = i64(i);
  if (!v) return sql_fail(std::move(v.error()));
  if (*v < 0 || *v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return sql_fail(SqliteError::integer_range(i, *v));
  }
  return static_cast<std::uint32_t>(*v);
}

SqlResult<bool> Row::boolean(int i) const {
  auto v = i64(i);
  if (!v) return sql_fail(std::move(v.error()));
  return *v != 0;
}

SqlResult<double> Row::number(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  const int t = type(i);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return sql_fail(type_mismatch(i));
  return sqlite3_column_double(stmt_, i);
}

SqlResult<Bytes> Row::bytes(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_BLOB) return sql_fail(type_mismatch(i));
  return blob_of(stmt_, i);
}

SqlResult<std::optional<Bytes>> Row::opt_bytes(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) == SQLITE_NULL) return std::optional<Bytes>();
  auto b = bytes(i);
  if (!b) return sql_fail(std::move(b.error()));
  return std::optional<Bytes>(std::move(*b));
}

SqlResult<Timestamp> Row::stamp(int i) const {
  // Read in place: stamps are on every listed row, and a copy per column
  // showed up as a large share of the stream query's cost.
  auto t = text_view(i);
  if (!t) return sql_fail(std::move(t.error()));
  auto parsed = time_parse_stamp(*t);
  if (!parsed) return sql_fail(type_mismatch(i));
  return *parsed;
}

SqlResult<std::optional<Timestamp>> Row::opt_stamp(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) == SQLITE_NULL) return std::optional<Timestamp>();
  auto s = stamp(i);
  if (!s) return sql_fail(std::move(s.error()));
  return std::optional<Timestamp>(*s);
}

SqlResult<SqlValue> Row::value(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  switch (type(i)) {
    case SQLITE_INTEGER: return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
      auto t = text(i);
      if (!t) return sql_fail(std::move(t.error()));
      return SqlValue(std::move(*t));
    }
    case SQLITE_BLOB: return SqlValue(blob_of(stmt_, i));
    default: return SqlValue();
  }
}

// ---- lenient ----

SqlResult<std::optional<std::string>> Row::lenient_text(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_TEXT) return std::optional<std::string>();
  std::string_view t = raw_text(i);
  if (!text_utf8_valid(t)) return std::optional<std::string>();
  return std::optional<std::string>(std::string(t));
}

SqlResult<std::optional<std::string>> Row::lenient_text_bytes(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_TEXT) return std::optional<std::string>();
  return std::optional<std::string>(std::string(raw_text(i)));
}

SqlResult<std::optional<Bytes>> Row::lenient_bytes(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  const int t = type(i);
  if (t == SQLITE_TEXT) {
    std::string_view s = raw_text(i);
    return std::optional<Bytes>(Bytes(s.begin(), s.end()));
  }
  if (t == SQLITE_BLOB) return std::optional<Bytes>(blob_of(stmt_, i));
  return std::optional<Bytes>();
}

SqlResult<std::optional<Timestamp>> Row::lenient_stamp_text(int i) const {
  auto t = lenient_text(i);
  if (!t) return sql_fail(std::move(t.error()));
  if (!*t) return std::optional<Timestamp>();
  auto parsed = time_parse_stamp(**t);
  if (!parsed) return std::optional<Timestamp>();
  return std::optional<Timestamp>(*parsed);
}

SqlResult<std::optional<nlohmann::json>> Row::lenient_json_value(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_TEXT) return std::optional<nlohmann::json>();
  std::string_view t = raw_text(i);
  auto parsed = json_parse_value_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
  if (!parsed) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(std::move(*parsed));
}

SqlResult<std::optional<nlohmann::json>> Row::lenient_json_object(int i) const {
  auto t = lenient_text(i);
  if (!t) return sql_fail(std::move(t.error()));
  if (!*t) return std::optional<nlohmann::json>();
  auto parsed = json_parse_value(**t);
  if (!parsed || !parsed->is_object()) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(std::move(*parsed));
}

SqlResult<std::int64_t> Row::lenient_count_above_zero(int i) const {
  if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
  if (type(i) != SQLITE_INTEGER) return std::int64_t{0};
  const std::int64_t v = sqlite3_column_int64(stmt_, i);
  return v > 0 ? v : 0;
}

}  // namespace quillory
