#include "core/store/tags/note_tag_links.h"

#include <set>

#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kLink = "INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)";

}  // namespace

Status note_tags_link(Connection& conn, std::string_view note_id, std::span<const Tag> tags) {
  std::set<std::string_view> linked;
  for (const Tag& tag : tags) {
    if (!linked.insert(tag.id).second) continue;
    QUILLORY_TRY(execute(conn, kLink, {note_id, tag.id}));
  }
  return {};
}

Status note_tags_unlink_all(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM note_tags WHERE note_id = ?1", {note_id});
}

}  // namespace quillory
