/*
 * Turns rows into Tag values, finds or creates tags by name and gathers the tags of many notes.
 * The queries share tag_from_row as their reader, so each has to select id, name, color and
 * created_at in that order from the column it passes.
 */
#include "core/store/tags/tag_rows.h"

#include <algorithm>

#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

// For n = 3 the result is "?,?,?", five characters within the six reserved. For 0 it is empty, and
// SQLite takes IN () as matching nothing.
std::string tags_detail::sql_placeholders(std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    out += '?';
  }
  return out;
}

SqlResult<Tag> tag_from_row(const Row& row, int first) {
  Tag tag;
  QUILLORY_TRY_ASSIGN(auto id, row.text(first));
  QUILLORY_TRY_ASSIGN(auto name, row.text(first + 1));
  QUILLORY_TRY_ASSIGN(auto color, column_opt_paper_color(row, first + 2));
  QUILLORY_TRY_ASSIGN(auto created, row.stamp(first + 3));
  return Tag{std::move(id), std::move(name), color, created};
}

Result<Tag> tag_get(Connection& conn, std::string_view id) {
  return error_if_no_row(query_row(conn, "SELECT id, name, color, created_at FROM tags WHERE id = ?1", {id},
                                   [](const Row& r) { return tag_from_row(r); }),
                         CoreError::not_found());
}

Result<std::vector<Tag>> tags_ensure_by_name(Connection& conn, std::span<const std::string> names,
                                             Timestamp created_at) {
  std::vector<Tag> tags;
  for (const auto& given : names) {
    const std::string name(text_trim_white_space(given));
    if (name.empty()) continue;
    // A tag inserted earlier in this loop is found here too: "Work" followed by " work " makes one
    // insert and yields the same tag twice.
    QUILLORY_TRY_ASSIGN(auto found,
                        absent_if_no_row(query_row(conn, "SELECT id, name, color, created_at FROM tags WHERE name = ?1",
                                                   {name}, [](const Row& r) { return tag_from_row(r); })));
    if (found) {
      tags.push_back(std::move(*found));
      continue;
    }
    QUILLORY_TRY_ASSIGN(auto id, new_ulid_at(created_at));
    QUILLORY_TRY(execute(conn, "INSERT INTO tags (id, name, created_at) VALUES (?1, ?2, ?3)",
                         {id, name, time_format_stamp(created_at)}));
    // Built from the inserted values without reading the row back, so it has to agree with what
    // the insert stores.
    tags.push_back(Tag{std::move(id), name, std::nullopt, created_at});
  }
  return tags;
}

Result<std::vector<Tag>> store_tags_ensure(const Store& store, std::span<const std::string> names) {
  // The clock is read once, so the tags made by one call share their creation time.
  const Timestamp now = time_now_ms();
  return store_write(store, [&](Connection& c) { return tags_ensure_by_name(c, names, now); });
}

Result<std::unordered_map<std::string, std::vector<Tag>>> tags_for_notes(Connection& conn,
                                                                         std::span<const std::string> note_ids) {
  std::unordered_map<std::string, std::vector<Tag>> by_note;
  // 600 ids take three statements, for 250, 250 and 100. The tags of a note come from a single
  // statement, so sorting within each is enough. The ids should be distinct: one repeated in a
  // later chunk would have its tags appended again.
  for (std::size_t start = 0; start < note_ids.size(); start += kTagsForNotesChunk) {
    const auto chunk = note_ids.subspan(start, std::min(kTagsForNotesChunk, note_ids.size() - start));
    const std::string sql =
        "SELECT nt.note_id, t.id, t.name, t.color, t.created_at FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
        "WHERE nt.note_id IN (" +
        tags_detail::sql_placeholders(chunk.size()) + ") ORDER BY t.name COLLATE NOCASE";
    QUILLORY_TRY(query_each(conn, sql, Params(chunk), [&](const Row& r) -> SqlStatus {
      QUILLORY_TRY_ASSIGN(auto note, r.text_view(0));
      QUILLORY_TRY_ASSIGN(auto tag, tag_from_row(r, 1));
      // The map entry appears with the first tag row of a note, which is why notes without tags
      // are absent.
      by_note[std::string(note)].push_back(std::move(tag));
      return {};
    }));
  }
  return by_note;
}

}  // namespace quillory
