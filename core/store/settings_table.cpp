// Settings table statements.
#include "core/store/settings_table.h"

#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "core/store/kept_query.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {
constexpr std::string_view kSelect = "SELECT json FROM settings WHERE key = ?1";
// On a conflict the existing row is updated in place; excluded names the row the insert tried to
// add, so the new text wins.
constexpr std::string_view kUpsert =
    "INSERT INTO settings (key, json) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET json = excluded.json";
}  // namespace

Result<std::optional<std::string>> settings_read_text(Connection& conn, std::string_view key) {
  // There are two kinds of none here: absent_if_no_row gives the outer one when the key has no
  // row, lenient_text the inner one when the column is not valid text. Both reach the caller as
  // the same plain none.
  QUILLORY_TRY_ASSIGN(
      auto stored, absent_if_no_row(query_row(conn, kSelect, {key}, [](const Row& r) { return r.lenient_text(0); })));
  if (!stored) return std::optional<std::string>();
  return std::move(*stored);
}

Result<std::optional<std::string>> settings_read_text_kept(Connection& conn, std::string_view key) {
  // The same statement and the same two kinds of none as in settings_read_text; only the way the
  // statement is run differs.
  QUILLORY_TRY_ASSIGN(auto stored,
                      absent_if_no_row(kept_row(conn, kSelect, {key}, [](const Row& r) { return r.lenient_text(0); })));
  if (!stored) return std::optional<std::string>();
  return std::move(*stored);
}

Result<std::optional<std::string>> settings_read_stored_text(Connection& conn, std::string_view key) {
  // text0 is strict where lenient_text is not, so a blob under the key is an error here and none
  // in settings_read_text.
  return absent_if_no_row(query_row(conn, kSelect, {key}, rows::text0));
}

Result<bool> settings_has(Connection& conn, std::string_view key) {
  return core_result(query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM settings WHERE key=?1)", key));
}

Result<std::optional<nlohmann::json>> settings_read_value(Connection& conn, std::string_view key) {
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_text(conn, key));
  if (!stored) return std::optional<nlohmann::json>();
  auto value = json_parse_value(*stored);
  // A parse failure is dropped and becomes none. The stored text null does parse, so it comes back
  // as a present value holding JSON null.
  if (!value) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(std::move(*value));
}

Result<std::optional<SqlValue>> settings_read_prefix(Connection& conn, std::string_view key,
                                                     std::int64_t max_bytes) {
  return absent_if_no_row(
      query_row(conn, "SELECT substr(json,1,?2) FROM settings WHERE key=?1", {key, max_bytes}, rows::value0));
}

Result<nlohmann::json> settings_read_object(Connection& conn, std::string_view key) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, key));
  // An array, a number or JSON null ends up as the empty object, just like a missing row.
  // settings_patch relies on this to have an object to edit, and its write then replaces the
  // damaged value.
  if (value && value->is_object()) return std::move(*value);
  return nlohmann::json::object();
}

Status settings_put_json(Connection& conn, std::string_view key, std::string_view json_text) {
  // The text is bound without being parsed, so it is up to the caller to pass valid JSON;
  // settings_read_value would report anything else as none.
  return exec(conn, kUpsert, {key, json_text});
}

Status settings_remove(Connection& conn, std::string_view key) {
  return exec(conn, "DELETE FROM settings WHERE key = ?1", {key});
}

Status settings_insert_json(Connection& conn, std::string_view key, std::string_view json_text) {
  return exec(conn, "INSERT INTO settings (key, json) VALUES (?1, ?2)", {key, json_text});
}

std::string settings_json_text(const nlohmann::json& value) { return json_write_value(value); }

}  // namespace quillory
