/*
 * Writes search results and stream pages. A result nests its hits, each written by the hit writer,
 * and a page nests its rows; the counts and unknown tags follow the lists they belong to.
 */
#include "desktop/payloads/answers/search_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const SearchHit& v) {
  w.begin_object()
      .field("noteId", v.note_id)
      .field("stackId", v.stack_id)
      .field("kind", v.kind)
      .field("createdAt", v.created_at)
      .field("snippet", v.snippet)
      .field("vaulted", v.vaulted)
      .field("label", v.label)
      .field("stackArchived", v.stack_archived)
      .end_object();
}

void json_write(JsonWriter& w, const SearchResult& v) {
  w.begin_object().field("hits", v.hits).field("unknownTags", v.unknown_tags).end_object();
}

// Both counts are copied from the record, so they may exceed the number of rows on the page.
void json_write(JsonWriter& w, const StreamIndex& v) {
  w.begin_object()
      .field("rows", v.rows)
      .field("filteredCount", v.filtered_count)
      .field("stackCount", v.stack_count)
      .end_object();
}

}  // namespace quillory
