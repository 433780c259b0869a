/*
 * Reads note rows into NoteRow records with a single statement for all the given ids.
 * note_rows_read appends an empty record for each row, and note_row_from_row fills it in place, so
 * nothing is copied afterwards. Bodies and tags are not touched, and the repeat stays unparsed
 * text for the caller.
 */
#include "core/store/notes/note_row_read.h"

#include <string_view>

#include "core/hints/hints_json.h"
#include "core/store/clock.h"
#include "core/store/sql_lists.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The column order is a contract with note_row_from_row, which reads by index. The label is null
// for a note without a vault entry, and both Claude columns answer 0 or 1, even where origin is
// null.
constexpr std::string_view kSelect =
    "SELECT id, stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, touched_at, due_at, "
    "checked_at, archived_at, deleted_at, origin_device, hints, repeat, body_stamp, show_more, "
    "(SELECT v.label FROM vault_entries v WHERE v.note_id = notes.id), origin IS 'claude', "
    "EXISTS (SELECT 1 FROM claude_suggestions c WHERE c.note_id = notes.id) FROM notes WHERE id IN (";

// Stops at the first column that fails, which leaves the later fields at their defaults.
SqlStatus note_row_from_row(const Row& r, NoteRow& row) {
  Note& n = row.note;
  QUILLORY_TRY_ASSIGN(n.id, r.text(0));
  QUILLORY_TRY_ASSIGN(n.stack_id, r.text(1));
  QUILLORY_TRY_ASSIGN(n.kind, column_kind(r, 2));
  QUILLORY_TRY_ASSIGN(n.kind_source, column_kind_source(r, 3));
  QUILLORY_TRY_ASSIGN(n.color, column_opt_paper_color(r, 4));
  QUILLORY_TRY_ASSIGN(n.pinned, r.boolean(5));
  QUILLORY_TRY_ASSIGN(n.sort, r.number(6));
  QUILLORY_TRY_ASSIGN(n.created_at, r.stamp(7));
  QUILLORY_TRY_ASSIGN(n.modified_at, r.stamp(8));
  QUILLORY_TRY_ASSIGN(n.touched_at, r.stamp(9));
  QUILLORY_TRY_ASSIGN(n.due_at, r.opt_stamp(10));
  QUILLORY_TRY_ASSIGN(n.checked_at, r.opt_stamp(11));
  QUILLORY_TRY_ASSIGN(n.archived_at, r.opt_stamp(12));
  QUILLORY_TRY_ASSIGN(n.deleted_at, r.opt_stamp(13));
  QUILLORY_TRY_ASSIGN(n.origin_device, r.opt_text(14));
  {
    // Parsed where it stands, without a copy; unreadable hints are empty.
    QUILLORY_TRY_ASSIGN(auto hints_text, r.text_view(15));
    // Hints that don't parse cost the note only its hints, not the whole row.
    auto hints = json_parse_hints(hints_text);
    n.hints = hints ? std::move(*hints) : Hints{};
  }
  QUILLORY_TRY_ASSIGN(row.repeat, r.lenient_text(16));
  QUILLORY_TRY_ASSIGN(n.body_stamp, row_get_opt_stamp(r, 17));
  QUILLORY_TRY_ASSIGN(n.show_more, r.boolean(18));
  QUILLORY_TRY_ASSIGN(n.vault_label, r.opt_text(19));
  QUILLORY_TRY_ASSIGN(n.from_claude, r.boolean(20));
  QUILLORY_TRY_ASSIGN(n.claude_suggests, r.boolean(21));
  return {};
}

}  // namespace

Status note_rows_read(Connection& conn, std::span<const std::string> note_ids, std::vector<NoteRow>& rows) {
  std::string sql = std::string(kSelect) + sql_placeholders(note_ids.size()) + ")";
  return core_result(query_each(conn, sql, Params(note_ids), [&](const Row& r) -> SqlStatus {
    // The record is appended before it is filled, so after a failure the last one in rows may be
    // incomplete and the list should not be used.
    return note_row_from_row(r, rows.emplace_back());
  }));
}

}  // namespace quillory
