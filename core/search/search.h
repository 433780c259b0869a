// Full-text search over the notes: the search overlay's query line in, the
// best-matching notes out, each with a short highlighted snippet.
//
// Words are matched through the FTS5 index notes_fts (case and diacritics
// folded by its tokenizer), ranked by BM25 with the label weighing 4, the tag
// names 2 and the body 1; the last word matches as a prefix. A query of tag
// terms only lists the tagged notes newest first, with the first words of each
// note as its snippet. Notes in the Trash never appear; a sealed note appears
// through its label and tags only, without a snippet.
//
// Every value of the query is bound, never written into SQL text, and every
// term is quoted: nothing a user types can change a statement or make FTS5
// report a syntax error.
//
// store_search takes the store's connection lock for the whole search (one
// read, no transaction); any thread may call it with a shared Store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

struct SearchQuery {
  std::string text;
  std::uint32_t limit = 50;  // 0 means 50; more than 200 means 200

  bool operator==(const SearchQuery&) const = default;
};

struct SearchHit {
  std::string note_id;
  std::string stack_id;
  Kind kind = Kind::note;
  Timestamp created_at{};
  std::string snippet;  // HTML; empty for a sealed note
  bool vaulted = false;
  std::optional<std::string> label;  // the Vault label of a sealed note
  bool stack_archived = false;

  bool operator==(const SearchHit&) const = default;
};

struct SearchResult {
  std::vector<SearchHit> hits;             // best first
  std::vector<std::string> unknown_tags;   // tag terms no tag matched, in query order
};

// The limit a search applies: 0 becomes 50, above 200 becomes 200.
[[nodiscard]] std::uint32_t search_effective_limit(std::uint32_t limit);

[[nodiscard]] Result<SearchResult> store_search(const Store& store, const SearchQuery& query);

// The ranked full-text hits for a MATCH expression, within the tag groups.
[[nodiscard]] Result<std::vector<SearchHit>> search_fts_query(Connection& conn, std::string_view match,
                                                              std::string_view groups, std::uint32_t limit);

// The notes within the tag groups, newest first, with plain snippets.
[[nodiscard]] Result<std::vector<SearchHit>> search_plain_query(Connection& conn, std::string_view groups,
                                                                std::uint32_t limit);

}  // namespace quillory
