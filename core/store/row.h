// Row: the current result row of a statement, read one column at a time.
//
// Strict readers fail the read on a value of the wrong type (NULL included,
// except in the optional readers): column index out of range, type mismatch
// (index, column name, SQL type), integer out of range or invalid UTF-8.
// Lenient readers never fail on the value: anything unexpected becomes absent;
// they fail only on a column index out of range. A Row is valid only inside
// the row mapper it is handed to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "core/json/value/json_value.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"
#include "core/time/time.h"

namespace quillory {

class Row {
 public:
  // The column count is read once here: a statement's columns are fixed, and
  // listings read several columns of many rows.
  explicit Row(sqlite3_stmt* stmt);

  [[nodiscard]] int column_count() const;

  // ---- strict ----
  [[nodiscard]] SqlResult<std::string> text(int i) const;
  [[nodiscard]] SqlResult<std::optional<std::string>> opt_text(int i) const;
  [[nodiscard]] SqlResult<std::int64_t> i64(int i) const;
  // INTEGER from 0 to 4,294,967,295.
  [[nodiscard]] SqlResult<std::uint32_t> count_u32(int i) const;
  // INTEGER only; true when not 0.
  [[nodiscard]] SqlResult<bool> boolean(int i) const;
  // REAL, or INTEGER converted.
  [[nodiscard]] SqlResult<double> number(int i) const;
  [[nodiscard]] SqlResult<Bytes> bytes(int i) const;
  [[nodiscard]] SqlResult<std::optional<Bytes>> opt_bytes(int i) const;
  // TEXT holding a stamp text; one that does not parse is a type mismatch.
  [[nodiscard]] SqlResult<Timestamp> stamp(int i) const;
  [[nodiscard]] SqlResult<std::optional<Timestamp>> opt_stamp(int i) const;
  // Any type, kept with its type; TEXT must be valid UTF-8.
  [[nodiscard]] SqlResult<SqlValue> value(int i) const;

  // A stored enum word, matched exactly by `parse` (an exact-name lookup that
  // answers nothing for any other text); any other text or type is a type
  // mismatch, never a default.
  template <class E, class Parse>
  [[nodiscard]] SqlResult<E> word(int i, Parse parse) const {
    if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
    return word_of<E>(i, cell(i), parse);
  }
  template <class E, class Parse>
  [[nodiscard]] SqlResult<std::optional<E>> opt_word(int i, Parse parse) const {
    if (!in_range(i)) return sql_fail(SqliteError::column_index(i));
    sqlite3_value* v = cell(i);
    if (type_of(v) == kNullType) return std::optional<E>();
    QUILLORY_TRY_ASSIGN(auto w, word_of<E>(i, v, parse));
    return std::optional<E>(w);
  }

  // The strict text of column i read in place: valid UTF-8 TEXT, else the same
  // failures as text(). The view lives only until the statement steps again.
  [[nodiscard]] SqlResult<std::string_view> text_view(int i) const;

  // ---- peeks ----
  // Listings read many rows through a small path of their own: these answer
  // the value when it has the type asked for (texts unchecked for UTF-8) and
  // nothing otherwise, without building an error. A caller that gets nothing
  // reads the row again through the strict readers, which name the failure.
  [[nodiscard]] std::optional<std::string_view> peek_text(int i) const {
    if (!in_range(i)) return std::nullopt;
    sqlite3_value* v = cell(i);
    if (type_of(v) != SQLITE_TEXT) return std::nullopt;
    return text_of(v);
  }
  [[nodiscard]] std::optional<std::int64_t> peek_integer(int i) const {
    if (!in_range(i)) return std::nullopt;
    sqlite3_value* v = cell(i);
    if (type_of(v) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_value_int64(v);
  }
  [[nodiscard]] bool peek_null(int i) const { return in_range(i) && type_of(cell(i)) == SQLITE_NULL; }

  // ---- lenient ----
  // (The lenient `Stamp` reader of `_stamp` columns is row_get_opt_stamp in
  // core/store/clock.h, beside the Stamp JSON form it reads.)
  // TEXT that is valid UTF-8.
  [[nodiscard]] SqlResult<std::optional<std::string>> lenient_text(int i) const;
  // TEXT as stored, without a UTF-8 check.
  [[nodiscard]] SqlResult<std::optional<std::string>> lenient_text_bytes(int i) const;
  // TEXT or BLOB as stored.
  [[nodiscard]] SqlResult<std::optional<Bytes>> lenient_bytes(int i) const;
  // Valid UTF-8 TEXT that parses as a stamp text.
  [[nodiscard]] SqlResult<std::optional<Timestamp>> lenient_stamp_text(int i) const;
  // TEXT that is one JSON value followed only by white space.
  [[nodiscard]] SqlResult<std::optional<nlohmann::json>> lenient_json_value(int i) const;
  // Valid UTF-8 TEXT that is a JSON object.
  [[nodiscard]] SqlResult<std::optional<nlohmann::json>> lenient_json_object(int i) const;
  // INTEGER above 0, else 0.
  [[nodiscard]] SqlResult<std::int64_t> lenient_count_above_zero(int i) const;

  // The type-mismatch error for column i as it stands.
  [[nodiscard]] SqliteError type_mismatch(int i) const;

 private:
  static constexpr int kTextType = SQLITE_TEXT;
  static constexpr int kNullType = SQLITE_NULL;

  [[nodiscard]] bool in_range(int i) const { return i >= 0 && i < columns_; }
  // Column i (in range) as one value: each reader fetches it once and reads
  // type and content from it, since every sqlite3_column_* call enters and
  // leaves the connection, which shows on long listings. The value is read at
  // once, by the thread holding the connection, and every Connection is
  // opened without SQLite's own mutex, a mode in which SQLite makes no
  // difference between protected and unprotected values.
  [[nodiscard]] sqlite3_value* cell(int i) const { return sqlite3_column_value(stmt_, i); }
  [[nodiscard]] static int type_of(sqlite3_value* v) { return sqlite3_value_type(v); }
  [[nodiscard]] static std::string_view text_of(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    if (p == nullptr || n <= 0) return {};
    return {p, static_cast<std::size_t>(n)};
  }
  // The failure for column i whose value a parser of text refused: invalid
  // UTF-8 is reported as such, anything else as a type mismatch.
  [[nodiscard]] SqliteError refused_text(int i, sqlite3_value* v) const;
  [[nodiscard]] SqlResult<Timestamp> stamp_of(int i, sqlite3_value* v) const;
  [[nodiscard]] SqlResult<std::string_view> strict_text_of(int i, sqlite3_value* v) const;

  // Parsers of stored words and stamps accept ASCII only, so the text is
  // handed to them in place and checked for UTF-8 only once refused.
  template <class E, class Parse>
  [[nodiscard]] SqlResult<E> word_of(int i, sqlite3_value* v, Parse parse) const {
    if (type_of(v) != kTextType) return sql_fail(type_mismatch(i));
    std::optional<E> w = parse(text_of(v));
    if (!w) return sql_fail(refused_text(i, v));
    return *w;
  }

  sqlite3_stmt* stmt_;
  int columns_ = 0;
};

}  // namespace quillory
