#include "core/notes/note_load.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "core/hints/repeat.h"
#include "core/notes/body_load.h"
#include "core/settings/detection_settings.h"
#include "core/store/notes/note_row_read.h"
#include "core/store/sql_lists.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {


Result<std::vector<Note>> store_notes_load(Connection& conn, std::string_view device_id,
                                           std::span<const std::string> note_ids) {
  if (note_ids.empty()) return std::vector<Note>{};

  QUILLORY_TRY_ASSIGN(auto bodies, store_bodies_load(conn, device_id, note_ids));

  // Each row is read in place into one list; a note's record then moves out
  // of it once. Every chunk answers at most one row per id of its own, so
  // the list never outgrows the ids and the views of its ids stay valid.
  std::vector<NoteRow> rows;
  rows.reserve(note_ids.size());
  QUILLORY_TRY(for_each_chunk(note_ids, kNotesLoadChunk,
                              [&](std::span<const std::string> slice) { return note_rows_read(conn, slice, rows); }));
  std::unordered_map<std::string_view, std::size_t> row_of;
  for (std::size_t i = 0; i < rows.size(); ++i) row_of.insert_or_assign(std::string_view(rows[i].note.id), i);

  QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(conn, note_ids));

  QUILLORY_TRY_ASSIGN(auto settings, detection_settings_load(conn));
  const bool secret_switch = settings.enabled.secret;

  std::vector<Note> notes;
  notes.reserve(row_of.size());
  for (const auto& id : note_ids) {
    auto it = row_of.find(id);
    if (it == row_of.end()) continue;  // unknown, or already answered
    NoteRow& row = rows[it->second];
    row_of.erase(it);
    Note& n = notes.emplace_back(std::move(row.note));

    if (row.repeat && n.due_at) n.repeat = repeat_from_json(*row.repeat);
    n.looks_secret = secret_switch && n.kind_source == KindSource::detected && !n.vault_label &&
                     !n.hints.secretLike.empty();
    if (auto t = tags.find(id); t != tags.end()) n.tags = std::move(t->second);
    if (auto b = bodies.find(id); b != bodies.end()) n.body = std::move(b->second);
  }
  return notes;
}

Result<Note> store_note_load(Connection& conn, std::string_view device_id, std::string_view note_id) {
  std::string id(note_id);
  QUILLORY_TRY_ASSIGN(auto notes, store_notes_load(conn, device_id, std::span<const std::string>(&id, 1)));
  if (notes.empty()) return fail(CoreError::not_found());
  return std::move(notes.front());
}

}  // namespace quillory
