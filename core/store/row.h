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

#include <nlohmann/json.hpp>

#include "core/store/connection.h"
#include "core/store/sql_value.h"
#include "core/time.h"

namespace quillory {

class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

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
    auto t = text_view(i);
    if (!t) return sql_fail(std::move(t.error()));
    std::optional<E> v = parse(*t);
    if (!v) return sql_fail(type_mismatch(i));
    return *v;
  }
  template <class E, class Parse>
  [[nodiscard]] SqlResult<std::optional<E>> opt_word(int i, Parse parse) const {
    if (auto ok = check_index(i); !ok) return sql_fail(std::move(ok.error()));
    if (is_null(i)) return std::optional<E>();
    auto v = word<E>(i, parse);
    if (!v) return sql_fail(std::move(v.error()));
    return std::optional<E>(*v);
  }

  // The strict text of column i read in place: valid UTF-8 TEXT, else the same
  // failures as text(). The view lives only until the statement steps again.
  [[nodiscard]] SqlResult<std::string_view> text_view(int i) const;

  // ---- lenient ----
  // (The lenient `Stamp` reader of `_stamp` columns is row_get_opt_stamp in
  // core/clock.h, beside the Stamp JSON form it reads.)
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
  [[nodiscard]] SqlStatus check_index(int i) const;
  [[nodiscard]] int type(int i) const;
  [[nodiscard]] bool is_null(int i) const;
  [[nodiscard]] std::string_view raw_text(int i) const;

  sqlite3_stmt* stmt_;
};

}  // namespace quillory
