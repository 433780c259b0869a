#include "core/store/notes/note_row_read.h"

#include <string_view>

#include "core/hints/hints_json.h"
#include "core/store/clock.h"
#include "core/store/notes/sql_id_list.h"
#include "core/store/query.h"
#include "core/store/row_read.h"

namespace quillory {

namespace {

constexpr std::string_view kSelect =
    "SELECT id, stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, touched_at, due_at, "
    "checked_at, archived_at, deleted_at, origin_device, hints, repeat, body_stamp, show_more, "
    "(SELECT v.label FROM vault_entries v WHERE v.note_id = notes.id), origin IS 'claude', "
    "EXISTS (SELECT 1 FROM claude_suggestions c WHERE c.note_id = notes.id) FROM notes WHERE id IN (";

SqlStatus note_row_from_row(const Row& r, NoteRow& row) {
  Note& n = row.note;
  QUILLORY_READ(n.id, r.text(0));
  QUILLORY_READ(n.stack_id, r.text(1));
  QUILLORY_READ(n.kind, column_kind(r, 2));
  QUILLORY_READ(n.kind_source, column_kind_source(r, 3));
  QUILLORY_READ(n.color, column_opt_paper_color(r, 4));
  QUILLORY_READ(n.pinned, r.boolean(5));
  QUILLORY_READ(n.sort, r.number(6));
  QUILLORY_READ(n.created_at, r.stamp(7));
  QUILLORY_READ(n.modified_at, r.stamp(8));
  QUILLORY_READ(n.touched_at, r.stamp(9));
  QUILLORY_READ(n.due_at, r.opt_stamp(10));
  QUILLORY_READ(n.checked_at, r.opt_stamp(11));
  QUILLORY_READ(n.archived_at, r.opt_stamp(12));
  QUILLORY_READ(n.deleted_at, r.opt_stamp(13));
  QUILLORY_READ(n.origin_device, r.opt_text(14));
  {
    // Parsed where it stands, without a copy; unreadable hints are empty.
    auto hints_text = r.text_view(15);
    if (!hints_text) return sql_fail(std::move(hints_text.error()));
    auto hints = json_parse_hints(*hints_text);
    n.hints = hints ? std::move(*hints) : Hints{};
  }
  QUILLORY_READ(row.repeat, r.lenient_text(16));
  QUILLORY_READ(n.body_stamp, row_get_opt_stamp(r, 17));
  QUILLORY_READ(n.show_more, r.boolean(18));
  QUILLORY_READ(n.vault_label, r.opt_text(19));
  QUILLORY_READ(n.from_claude, r.boolean(20));
  QUILLORY_READ(n.claude_suggests, r.boolean(21));
  return {};
}

}  // namespace

Status note_rows_read(Connection& conn, std::span<const std::string> note_ids, std::vector<NoteRow>& rows) {
  std::string sql = std::string(kSelect) + notes_detail::sql_placeholders(note_ids.size()) + ")";
  return core_result(query_each(conn, sql, Params(note_ids), [&](const Row& r) -> SqlStatus {
    return note_row_from_row(r, rows.emplace_back());
  }));
}

}  // namespace quillory
