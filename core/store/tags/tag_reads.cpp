#include "core/store/tags/tag_reads.h"

#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

// The LEFT JOINs keep tags that no note carries; COUNT skips the NULL that
// such a tag (or a trashed note) contributes, so they count 0.
constexpr std::string_view kWithCountsSql =
    "SELECT t.id, t.name, t.color, t.created_at, COUNT(CASE WHEN n.deleted_at IS NULL THEN nt.note_id END) "
    "FROM tags t LEFT JOIN note_tags nt ON nt.tag_id = t.id LEFT JOIN notes n ON n.id = nt.note_id "
    "GROUP BY t.id ORDER BY t.name COLLATE NOCASE";

constexpr std::string_view kTagsSql = "SELECT id, name, color, created_at FROM tags ORDER BY name COLLATE NOCASE";

SqlResult<TagWithCount> tag_with_count_from_row(const Row& row) {
  QUILLORY_TRY_ASSIGN(auto tag, tag_from_row(row, 0));
  QUILLORY_TRY_ASSIGN(auto notes, row.i64(4));
  return TagWithCount{std::move(tag), notes};
}

}  // namespace

Result<std::vector<TagWithCount>> store_read_tags_with_counts(const Store& store) {
  return store_read(store, [](Connection& c) {
    return core_result(query_rows(c, kWithCountsSql, {}, tag_with_count_from_row));
  });
}

Result<std::vector<Tag>> store_read_tags(const Store& store) {
  return store_read(store, [](Connection& c) {
    return core_result(query_rows(c, kTagsSql, {}, [](const Row& r) { return tag_from_row(r, 0); }));
  });
}

}  // namespace quillory
