/*
 * Builds complete Note records for a list of ids by joining note rows with their bodies, their
 * tags and one detection setting. store_notes_load reads the bodies first, then the rows in
 * chunks, then tags and settings, and the first failure ends the load with no partial list. Its
 * last loop walks the caller's ids rather than the rows, so the result follows the caller's order,
 * leaves out ids without a row and holds a repeated id once. store_note_load is the same load for
 * a list of one.
 */
#include "core/store/notes/note_load.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "core/store/clock.h"
#include "core/hints/hints_json.h"
#include "core/hints/repeat.h"
#include "core/settings/detection_settings.h"
#include "core/store/notes/body_load.h"
#include "core/store/notes/sql_id_list.h"
#include "core/store/query.h"
#include "core/store/row_read.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

using notes_detail::for_each_chunk;
using notes_detail::sql_placeholders;

// note_row_from_row reads these columns by position, 0 to 21, so a column added or moved here must
// be moved there too. The IN list is left open for the placeholders and the closing bracket. IS,
// unlike =, answers 0 or 1 for a null origin as well, so the column always reads as a boolean.
constexpr std::string_view kSelect =
    "SELECT id, stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, touched_at, due_at, "
    "checked_at, archived_at, deleted_at, origin_device, hints, repeat, body_stamp, show_more, "
    "(SELECT v.label FROM vault_entries v WHERE v.note_id = notes.id), origin IS 'claude', "
    "EXISTS (SELECT 1 FROM claude_suggestions c WHERE c.note_id = notes.id) FROM notes WHERE id IN (";

// One note row as read, before it is joined with its body and tags.
struct NoteRow {
  Note note;  // hints already parsed
  // Kept as text because it is parsed only once the due date is known to be set.
  std::optional<std::string> repeat;
};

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
    // A column that can't be read fails the whole row; only text that reads but doesn't parse
    // falls back to empty hints.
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

Result<std::vector<Note>> store_notes_load(Connection& conn, std::string_view device_id,
                                           std::span<const std::string> note_ids) {
  if (note_ids.empty()) return std::vector<Note>{};

  auto bodies = store_bodies_load(conn, device_id, note_ids);
  if (!bodies) return fail(std::move(bodies.error()));

  // Each row is read in place into one list; a note's record then moves out
  // of it once. Every chunk answers at most one row per id of its own, so
  // the list never outgrows the ids and the views of its ids stay valid.
  std::vector<NoteRow> rows;
  rows.reserve(note_ids.size());
  // The keys are views into the id strings inside rows. A string may hold short text within its
  // own object, so growing rows past its reserved room would leave them dangling.
  std::unordered_map<std::string_view, std::size_t> row_of;
  auto read = for_each_chunk(note_ids, kNotesLoadChunk, [&](std::span<const std::string> slice) -> Status {
    std::string sql = std::string(kSelect) + sql_placeholders(slice.size()) + ")";
    return core_result(query_each(conn, sql, Params(slice), [&](const Row& r) -> SqlStatus {
      NoteRow& row = rows.emplace_back();
      QUILLORY_TRY(note_row_from_row(r, row));
      // An id repeated in two chunks is read twice; the later row wins, and the map still has one
      // entry for it.
      row_of.insert_or_assign(std::string_view(row.note.id), rows.size() - 1);
      return {};
    }));
  });
  if (!read) return fail(std::move(read.error()));

  auto tags = tags_for_notes(conn, note_ids);
  if (!tags) return fail(std::move(tags.error()));

  auto settings = detection_settings_load(conn);
  if (!settings) return fail(std::move(settings.error()));
  const bool secret_switch = settings->enabled.secret;

  std::vector<Note> notes;
  notes.reserve(row_of.size());
  for (const auto& id : note_ids) {
    auto it = row_of.find(id);
    if (it == row_of.end()) continue;  // unknown, or already answered
    NoteRow& row = rows[it->second];
    // Erased before the note is moved out, while the key still views an intact id. It also makes a
    // repeat find nothing: ids a, b, a give the notes a, b.
    row_of.erase(it);
    Note& n = notes.emplace_back(std::move(row.note));

    // A stored repeat is ignored on a note without a due date.
    if (row.repeat && n.due_at) n.repeat = repeat_from_json(*row.repeat);
    // All four conditions must hold: a note with secret-like hints still gets false when its kind
    // was not detected, when it has a vault label, or when the setting is off.
    n.looks_secret = secret_switch && n.kind_source == KindSource::detected && !n.vault_label &&
                     !n.hints.secretLike.empty();
    // Moving out of the tag and body maps is fine because an id gets this far only once.
    if (auto t = tags->find(id); t != tags->end()) n.tags = std::move(t->second);
    if (auto b = bodies->find(id); b != bodies->end()) n.body = std::move(b->second);
  }
  return notes;
}

Result<Note> store_note_load(Connection& conn, std::string_view device_id, std::string_view note_id) {
  // The loader takes a span of strings, so the view is copied into a local that outlives the call.
  std::string id(note_id);
  auto notes = store_notes_load(conn, device_id, std::span<const std::string>(&id, 1));
  if (!notes) return fail(std::move(notes.error()));
  if (notes->empty()) return fail(CoreError::not_found());
  return std::move(notes->front());
}

}  // namespace quillory
