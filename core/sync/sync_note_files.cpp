#include "core/sync/sync_note_files.h"

#include <string>
#include <utility>
#include <vector>

#include "core/store/query.h"
#include "core/store/row.h"
#include "core/store/sync_tables/sync_note_rows.h"

namespace quillory {

namespace {

constexpr std::string_view kGet = "SELECT file_ref FROM sync_note WHERE stack_id = ?1 AND note_id = ?2";
constexpr std::string_view kOfNote =
    "SELECT stack_id, file_ref FROM sync_note WHERE note_id = ?1 AND file_ref IS NOT NULL";

// Column i as a record, read in place: a text over the limit is never copied,
// and anything but readable text counts as no record.
std::optional<OwnFile> stored_record(const Row& r, int i) {
  std::optional<std::string_view> text = r.peek_text(i);
  if (!text) return std::nullopt;
  return own_file_from_stored_text(*text);
}

}  // namespace

Status sync_note_file_ref_set(Connection& conn, std::string_view stack_id, std::string_view note_id,
                              const OwnFile* record) {
  std::optional<std::string> file_ref;
  if (record != nullptr) file_ref = own_file_write_json(*record);
  return sync_note_file_ref_put(conn, stack_id, note_id, file_ref);
}

Result<std::optional<OwnFile>> sync_note_file_ref_get(Connection& conn, std::string_view stack_id,
                                                      std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kGet, {stack_id, note_id}, [](const Row& r) {
                        return SqlResult<std::optional<OwnFile>>(stored_record(r, 0));
                      })));
  if (!row) return std::optional<OwnFile>();
  return std::move(*row);
}

namespace {

// Marks every readable record of the note that `wants` picks with `mark`.
template <class Wants, class Mark>
Status mark_note_files(Connection& conn, std::string_view note_id, Wants wants, Mark mark) {
  // Gathered first and written after the query has finished, so no update
  // runs while the statement that found the rows is still stepping.
  std::vector<std::pair<std::string, OwnFile>> to_mark;
  QUILLORY_TRY(query_each(conn, kOfNote, {note_id}, [&](const Row& r) -> SqlStatus {
    std::optional<OwnFile> file = stored_record(r, 1);
    if (!file || !wants(*file)) return {};
    QUILLORY_TRY_ASSIGN(auto stack_id, r.text(0));
    to_mark.emplace_back(std::move(stack_id), std::move(*file));
    return {};
  }));
  for (auto& [stack_id, file] : to_mark) {
    mark(file);
    QUILLORY_TRY(sync_note_file_ref_set(conn, stack_id, note_id, &file));
  }
  return {};
}

}  // namespace

Status sync_note_files_on_delete(Connection& conn, std::string_view note_id) {
  return mark_note_files(
      conn, note_id, [](const OwnFile& f) { return f.plain && !f.gone; }, [](OwnFile& f) { f.gone = true; });
}

Status sync_note_files_on_vault(Connection& conn, std::string_view note_id) {
  return mark_note_files(
      conn, note_id, [](const OwnFile& f) { return !f.plain && !f.old_key; }, [](OwnFile& f) { f.old_key = true; });
}

}  // namespace quillory
