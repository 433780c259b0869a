#include "core/store/tags/note_tag_links.h"

#include <set>

#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kLink = "INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)";

Status link(Connection& conn, std::string_view note_id, std::span<const Tag> tags) {
  std::set<std::string_view> linked;
  for (const Tag& tag : tags) {
    if (!linked.insert(tag.id).second) continue;
    QUILLORY_TRY(execute(conn, kLink, {note_id, tag.id}));
  }
  return {};
}

Status unlink_all(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM note_tags WHERE note_id = ?1", {note_id});
}

// Runs `write` with the note's full-text row held back (fts_tags_held), then
// lets it go, which rebuilds the row once. The hold goes on every path: one
// left behind would keep later link changes out of the index.
template <class Write>
Status with_full_text_held(Connection& conn, std::string_view note_id, Write&& write) {
  QUILLORY_TRY(execute(conn, "INSERT OR IGNORE INTO fts_tags_held (note_id) VALUES (?1)", {note_id}));
  Status written = write();
  Status released = exec(conn, "DELETE FROM fts_tags_held WHERE note_id = ?1", {note_id});
  if (!written) return written;
  return released;
}

}  // namespace

Status note_tags_link(Connection& conn, std::string_view note_id, std::span<const Tag> tags) {
  if (tags.empty()) return {};
  return with_full_text_held(conn, note_id, [&] { return link(conn, note_id, tags); });
}

Status note_tags_relink(Connection& conn, std::string_view note_id, std::span<const Tag> tags) {
  return with_full_text_held(conn, note_id, [&]() -> Status {
    QUILLORY_TRY(unlink_all(conn, note_id));
    return link(conn, note_id, tags);
  });
}

}  // namespace quillory
