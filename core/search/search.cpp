#include "core/search/search.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/json/json_writer.h"
#include "core/search/search_query.h"
#include "core/search/search_snippet.h"
#include "core/search/search_tags.h"
#include "core/store/enum_columns.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 200;

// The full-text hits, best first: a note is kept only when it is outside the
// Trash and, for every tag group in the bound JSON, carries one of the group's
// tags ("[]" keeps every note).
constexpr std::string_view kFtsSql =
    "SELECT n.id, n.stack_id, n.kind, n.created_at, snippet(notes_fts, 2, ?3, ?4, '\u2026', 12) AS snip, "
    "v.label AS label, s.archived_at IS NOT NULL AS stack_archived, bm25(notes_fts, 0.0, 4.0, 1.0, 2.0) AS rank "
    "FROM notes_fts JOIN notes n ON n.id = notes_fts.note_id JOIN stacks s ON s.id = n.stack_id LEFT JOIN "
    "vault_entries v ON v.note_id = n.id WHERE notes_fts MATCH ?1 AND n.deleted_at IS NULL AND "
    QUILLORY_NOTE_SHOWN("n") " AND NOT EXISTS "
    "(SELECT 1 FROM json_each(?5) AS wanted WHERE NOT EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag JOIN "
    "note_tags nt ON nt.tag_id = tag.value WHERE nt.note_id = n.id)) ORDER BY rank LIMIT ?2";

// The same ranking over the index alone. SQLite reads a row's note id and
// snippet only once the row has made the top ?2, while the statement above
// must fetch every match's note id from the index's content to join it: on a
// common word that is most of the search's time.
constexpr std::string_view kFtsTopSql =
    "SELECT note_id, snippet(notes_fts, 2, ?3, ?4, '\u2026', 12), bm25(notes_fts, 0.0, 4.0, 1.0, 2.0) AS rank "
    "FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY rank LIMIT ?2";

// The note columns of the top rows (?1 a JSON array of note ids), with the
// Trash and tag filter of kFtsSql.
constexpr std::string_view kFtsNotesSql =
    "SELECT n.id, n.stack_id, n.kind, n.created_at, NULL, v.label, s.archived_at IS NOT NULL FROM notes n JOIN "
    "stacks s ON s.id = n.stack_id LEFT JOIN vault_entries v ON v.note_id = n.id WHERE n.id IN (SELECT value FROM "
    "json_each(?1)) AND n.deleted_at IS NULL AND " QUILLORY_NOTE_SHOWN("n") " AND NOT EXISTS (SELECT 1 FROM "
    "json_each(?2) AS wanted WHERE NOT "
    "EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag JOIN note_tags nt ON nt.tag_id = tag.value WHERE "
    "nt.note_id = n.id))";

constexpr std::string_view kPlainSql =
    "SELECT n.id, n.stack_id, n.kind, n.created_at, b.plain_text, v.label, s.archived_at IS NOT NULL AS "
    "stack_archived FROM notes n JOIN stacks s ON s.id = n.stack_id LEFT JOIN bodies b ON b.note_id = n.id LEFT "
    "JOIN vault_entries v ON v.note_id = n.id WHERE n.deleted_at IS NULL AND " QUILLORY_NOTE_SHOWN("n")
    " AND NOT EXISTS (SELECT 1 FROM "
    "json_each(?1) AS wanted WHERE NOT EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag JOIN note_tags nt ON "
    "nt.tag_id = tag.value WHERE nt.note_id = n.id)) ORDER BY n.created_at DESC, n.id DESC LIMIT ?2";

// Columns 0 to 3 (id, stack id, kind, created_at) and the label and archived
// flag at the given columns; the snippet is the caller's.
SqlResult<SearchHit> hit_from_row(const Row& r, int label_col, int archived_col) {
  SearchHit hit;
  QUILLORY_TRY_ASSIGN(hit.note_id, r.text(0));
  QUILLORY_TRY_ASSIGN(hit.stack_id, r.text(1));
  QUILLORY_TRY_ASSIGN(hit.kind, column_kind(r, 2));
  QUILLORY_TRY_ASSIGN(hit.created_at, r.stamp(3));
  QUILLORY_TRY_ASSIGN(hit.label, r.opt_text(label_col));
  hit.vaulted = hit.label.has_value();
  QUILLORY_TRY_ASSIGN(hit.stack_archived, r.boolean(archived_col));
  return hit;
}

}  // namespace

std::uint32_t search_effective_limit(std::uint32_t limit) {
  if (limit == 0) return kDefaultLimit;
  return std::min(limit, kMaxLimit);
}

namespace {

struct TopRow {
  std::string note_id;
  std::string snippet;  // still holding the markers
};

// The hits from the top `limit` index rows, in rank order. They are the
// answer when none of those rows was filtered out, or when the index held no
// more rows than that; otherwise none, and only the full statement can tell
// which rows follow.
Result<std::optional<std::vector<SearchHit>>> fts_top_hits(Connection& conn, std::string_view match,
                                                           std::string_view groups, std::uint32_t limit,
                                                           const std::string& open_marker,
                                                           const std::string& close_marker) {
  using Out = std::optional<std::vector<SearchHit>>;
  auto top = core_result(query_rows(conn, kFtsTopSql, {match, limit, open_marker, close_marker},
                                    [](const Row& r) -> SqlResult<TopRow> {
                                      QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                      QUILLORY_TRY_ASSIGN(auto snip, r.opt_text(1));
                                      return TopRow{std::move(id), snip.value_or("")};
                                    }));
  if (!top) return fail(std::move(top.error()));
  if (top->empty()) return Out(std::vector<SearchHit>{});

  JsonWriter ids;
  ids.begin_array();
  for (const TopRow& row : *top) ids.string(row.note_id);
  ids.end_array();
  QUILLORY_TRY_ASSIGN(auto notes, query_rows(conn, kFtsNotesSql, {ids.text(), groups},
                                             [](const Row& r) { return hit_from_row(r, 5, 6); }));

  std::unordered_map<std::string_view, const SearchHit*> by_id;
  for (const SearchHit& hit : notes) by_id.emplace(hit.note_id, &hit);
  std::vector<SearchHit> hits;
  hits.reserve(top->size());
  for (const TopRow& row : *top) {
    auto found = by_id.find(row.note_id);
    if (found == by_id.end()) continue;
    SearchHit hit = *found->second;
    if (!hit.vaulted) hit.snippet = search_highlight(row.snippet, open_marker, close_marker);
    hits.push_back(std::move(hit));
  }
  if (hits.size() < top->size() && top->size() == limit) return Out();
  return Out(std::move(hits));
}

}  // namespace

Result<std::vector<SearchHit>> search_fts_query(Connection& conn, std::string_view match, std::string_view groups,
                                                std::uint32_t limit) {
  QUILLORY_TRY_ASSIGN(auto marker_id, new_ulid_at(time_now_ms()));
  const std::string open_marker = "\uE000" + marker_id;
  const std::string close_marker = "\uE001" + marker_id;

  // Usually every top row is a live note that passes the tag filter, and the
  // index alone answers; otherwise the full statement ranks the notes that pass.
  QUILLORY_TRY_ASSIGN(auto top, fts_top_hits(conn, match, groups, limit, open_marker, close_marker));
  if (top) return std::move(*top);

  return core_result(query_rows(conn, kFtsSql, {match, limit, open_marker, close_marker, groups},
                                [&](const Row& r) -> SqlResult<SearchHit> {
                                  auto hit = hit_from_row(r, 5, 6);
                                  if (!hit) return hit;
                                  if (!hit->vaulted) {
                                    QUILLORY_TRY_ASSIGN(auto snip, r.opt_text(4));
                                    hit->snippet = search_highlight(snip.value_or(""), open_marker, close_marker);
                                  }
                                  return hit;
                                }));
}

Result<std::vector<SearchHit>> search_plain_query(Connection& conn, std::string_view groups, std::uint32_t limit) {
  return core_result(query_rows(conn, kPlainSql, {groups, limit}, [](const Row& r) -> SqlResult<SearchHit> {
    auto hit = hit_from_row(r, 5, 6);
    if (!hit) return hit;
    if (!hit->vaulted) {
      QUILLORY_TRY_ASSIGN(auto plain, r.opt_text(4));
      hit->snippet = search_plain_snippet(plain.value_or(""));
    }
    return hit;
  }));
}

Result<SearchResult> store_search(const Store& store, const SearchQuery& query) {
  const SearchTerms terms = search_parse_query(query.text);
  if (terms.empty()) return SearchResult{};
  const std::uint32_t limit = search_effective_limit(query.limit);

  return store_read(store, [&](Connection& conn) -> Result<SearchResult> {
    QUILLORY_TRY_ASSIGN(auto split, search_split_tag_terms(conn, terms));
    const std::optional<std::string> match = search_match_expression(split.word_text);
    if (!match && split.tags.empty()) return SearchResult{};

    QUILLORY_TRY_ASSIGN(auto resolved, search_resolve_tags(conn, split.tags));
    if (auto* unknown = std::get_if<SearchUnknownTags>(&resolved)) {
      return SearchResult{{}, std::move(unknown->terms)};
    }
    const std::string& groups = std::get<std::string>(resolved);

    QUILLORY_TRY_ASSIGN(
        auto hits, match ? search_fts_query(conn, *match, groups, limit) : search_plain_query(conn, groups, limit));
    return SearchResult{std::move(hits), {}};
  });
}

}  // namespace quillory
