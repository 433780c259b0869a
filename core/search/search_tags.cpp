/*
 * Turns parsed search terms into tag filters in two steps. The split decides, with one prefix
 * check per colour word, whether that word joins the tag terms or stays in the word text;
 * resolving then maps each final tag term to a group of tag ids. The two split functions share one
 * walk and differ in the check they pass in.
 */
#include "core/search/search_tags.h"

#include <cstddef>
#include <functional>

#include "core/json/json_writer.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// Comparing with substr rather than LIKE keeps "%" and "_" in a typed prefix literal.
constexpr std::string_view kPrefixExistsSql =
    "SELECT EXISTS (SELECT 1 FROM tags t WHERE substr(t.name, 1, length(?1)) = ?1 COLLATE NOCASE AND EXISTS "
    "(SELECT 1 FROM note_tags nt JOIN notes n ON n.id = nt.note_id WHERE nt.tag_id = t.id AND n.deleted_at IS "
    "NULL))";

// The second column is true for a tag whose whole name equals the term and which is on a live
// note.
constexpr std::string_view kResolveSql =
    "SELECT t.id, t.name = ?1 AND EXISTS (SELECT 1 FROM note_tags nt JOIN notes n ON n.id = nt.note_id WHERE "
    "nt.tag_id = t.id AND n.deleted_at IS NULL) FROM tags t WHERE substr(t.name, 1, length(?1)) = ?1 COLLATE "
    "NOCASE";

Result<SearchSplit> split(const SearchTerms& terms, const SearchTagPrefixCheck& check) {
  SearchSplit out;
  out.tags = terms.tags;
  std::size_t checks = 0;
  for (const SearchWord& word : terms.words) {
    // The checks count bounds the queries even when each answer is no, as the tag count then never
    // grows. Past either limit a colour word stays in the word text.
    if (word.colour && out.tags.size() < kSearchMaxTagTerms && checks < kSearchMaxTagTerms) {
      // Drops the leading character for the tag name; the word text below keeps it. The text must
      // not be empty, or substr throws.
      const std::string_view name = std::string_view(word.text).substr(1);
      ++checks;
      QUILLORY_TRY_ASSIGN(auto exists, check(name));
      if (exists) {
        out.tags.emplace_back(name);
        continue;
      }
    }
    if (!out.word_text.empty()) out.word_text += ' ';
    out.word_text += word.text;
  }
  return out;
}

struct ResolveRow {
  std::string id;
  bool exact_in_use = false;
};

}  // namespace

Result<bool> search_tag_prefix_exists(Connection& conn, std::string_view prefix) {
  return core_result(query_row(conn, kPrefixExistsSql, {prefix}, rows::bool0));
}

Result<SearchSplit> search_split_tag_terms(Connection& conn, const SearchTerms& terms) {
  return split(terms, [&](std::string_view prefix) { return search_tag_prefix_exists(conn, prefix); });
}

Result<SearchSplit> search_split_tag_terms_claude(const SearchTerms& terms, const SearchTagPrefixCheck& claude_check) {
  return split(terms, claude_check);
}

Result<SearchResolvedTags> search_resolve_tags(Connection& conn, const std::vector<std::string>& tags) {
  std::vector<std::vector<std::string>> groups;
  SearchUnknownTags unknown;
  groups.reserve(tags.size());
  for (const std::string& term : tags) {
    auto rows = core_result(query_rows(conn, kResolveSql, {term}, [](const Row& r) -> SqlResult<ResolveRow> {
      QUILLORY_TRY_ASSIGN(auto id, r.text(0));
      QUILLORY_TRY_ASSIGN(auto exact, r.boolean(1));
      return ResolveRow{std::move(id), exact};
    }));
    if (!rows) return fail(std::move(rows.error()));
    std::vector<std::string> group;
    for (const ResolveRow& row : *rows) {
      if (row.exact_in_use) group.push_back(row.id);
    }
    // Without an exact tag in use, every prefix match counts, even a tag on no live note. With
    // tags work and world, "wo" gives both ids.
    if (group.empty()) {
      for (ResolveRow& row : *rows) group.push_back(std::move(row.id));
    }
    if (group.empty()) unknown.terms.push_back(term);
    groups.push_back(std::move(group));
  }
  // One unknown term discards all the groups, but the loop has run to its end first, so each
  // unknown term is reported.
  if (!unknown.terms.empty()) return SearchResolvedTags(std::move(unknown));
  return SearchResolvedTags(json_write_string_vec_list(groups));
}

std::string json_write_string_vec_list(const std::vector<std::vector<std::string>>& lists) {
  JsonWriter w;
  w.begin_array();
  for (const auto& list : lists) {
    w.begin_array();
    for (const std::string& s : list) w.string(s);
    w.end_array();
  }
  w.end_array();
  return w.take();
}

}  // namespace quillory
