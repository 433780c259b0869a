// The settings table: one JSON value per key ("general", "detection",
// "device_id" ...), no configuration file anywhere else.
//
// Each key has one owner that decides the shape of its value. For a settings
// record the value is a JSON object; a reader takes each field on its own and
// falls back to that field's default, so a damaged value never fails a read. A
// patch edits the object it read (members this version does not know survive),
// inside one BEGIN IMMEDIATE transaction, and writes it back as compact JSON
// with the members in ascending byte order of their names.
//
// The reads and writes run on the caller's connection, under the store's
// connection lock (inside a store read or the caller's write transaction);
// settings_patch takes the lock itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"
#include "core/store/store.h"

namespace quillory {

// The key's stored text when it is valid UTF-8 text; none otherwise (no row,
// another type). Only a database failure is an error.
[[nodiscard]] Result<std::optional<std::string>> settings_read_text(Connection& conn, std::string_view key);

// settings_read_text through the connection's kept statements, for the sync
// pass, which reads its settings on every round (see core/store/kept_query.h).
[[nodiscard]] Result<std::optional<std::string>> settings_read_text_kept(Connection& conn, std::string_view key);

// The key's stored text as it is; none when there is no row. A value that is
// not text is a `db` error, as any database failure.
[[nodiscard]] Result<std::optional<std::string>> settings_read_stored_text(Connection& conn, std::string_view key);

// Whether the key has a row.
[[nodiscard]] Result<bool> settings_has(Connection& conn, std::string_view key);

// The key's value; none when there is no row, the column is not text, or the
// text is not one JSON value (only white space after it, bounded nesting).
// Only a database failure is an error.
[[nodiscard]] Result<std::optional<nlohmann::json>> settings_read_value(Connection& conn, std::string_view key);

// The first `max_bytes` bytes of the key's stored value as the column holds
// it (text, or whatever a damaged row holds); none when there is no row. For
// values that are judged whole and refused when too long.
[[nodiscard]] Result<std::optional<SqlValue>> settings_read_prefix(Connection& conn, std::string_view key,
                                                                   std::int64_t max_bytes);

// The key's value when it is a JSON object; an empty object in every other case.
[[nodiscard]] Result<nlohmann::json> settings_read_object(Connection& conn, std::string_view key);

// Stores the text under the key unchanged (insert or replace).
[[nodiscard]] Status settings_put_json(Connection& conn, std::string_view key, std::string_view json_text);

// Removes the key's row, if any.
[[nodiscard]] Status settings_remove(Connection& conn, std::string_view key);

// Adds the key with the text; a key already there is a constraint failure.
[[nodiscard]] Status settings_insert_json(Connection& conn, std::string_view key, std::string_view json_text);

// The compact text of a settings value, members in ascending name order.
[[nodiscard]] std::string settings_json_text(const nlohmann::json& value);

// Applies one patch of a settings record: in one write transaction reads the
// key's object, calls `edit(object)` (a Status; an error stops here and
// nothing is written), writes the whole object back and answers
// `read_back(object)`, the record as a plain read of that object gives it.
// Any failure rolls the transaction back, leaving the stored value as it was.
template <class Edit, class ReadBack>
[[nodiscard]] auto settings_patch(const Store& store, std::string_view key, Edit&& edit, ReadBack&& read_back)
    -> Result<std::invoke_result_t<ReadBack&, const nlohmann::json&>> {
  using Record = std::invoke_result_t<ReadBack&, const nlohmann::json&>;
  return store_write(store, [&](Connection& conn) -> Result<Record> {
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, key));
    QUILLORY_TRY(edit(object));
    QUILLORY_TRY(settings_put_json(conn, key, settings_json_text(object)));
    return read_back(std::as_const(object));
  });
}

}  // namespace quillory
