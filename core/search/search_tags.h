// The database half of query parsing: which colour words name tags, and which
// tags each tag term stands for.
//
// A tag term matches every tag whose name begins with it (ASCII case folded),
// unless one tag is named exactly so and is on a note outside the Trash: then
// that tag alone. The resolved groups are one compact JSON array of arrays of
// tag ids, handed to the note queries as a bound parameter ("[]" for none). A
// note satisfies them when it carries a tag of every group.
//
// All of these run on the caller's connection under the store's connection
// lock; each checks at most 16 terms, so a query costs at most 16 statements of
// each kind.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/errors.h"
#include "core/search/search_query.h"
#include "core/store/connection.h"

namespace quillory {

// The final tag terms (parsed tags, then colour words that name a tag in use)
// and the word text (the other words joined by one space).
struct SearchSplit {
  std::vector<std::string> tags;
  std::string word_text;

  bool operator==(const SearchSplit&) const = default;
};

// The groups as JSON text, or the terms that matched no tag, in term order.
struct SearchUnknownTags {
  std::vector<std::string> terms;
};
using SearchResolvedTags = std::variant<std::string, SearchUnknownTags>;

// Whether a tag whose name begins with `prefix` is on a note outside the Trash.
[[nodiscard]] Result<bool> search_tag_prefix_exists(Connection& conn, std::string_view prefix);

[[nodiscard]] Result<SearchSplit> search_split_tag_terms(Connection& conn, const SearchTerms& terms);

// Whether a tag whose name begins with the prefix counts for a search.
using SearchTagPrefixCheck = std::function<Result<bool>(std::string_view prefix)>;

// The same walk, with the same limits, for the Claude search: `claude_check`
// counts only the tags Claude may see (its reading tools own that rule).
[[nodiscard]] Result<SearchSplit> search_split_tag_terms_claude(const SearchTerms& terms,
                                                                const SearchTagPrefixCheck& claude_check);

[[nodiscard]] Result<SearchResolvedTags> search_resolve_tags(Connection& conn, const std::vector<std::string>& tags);

// A compact JSON array of arrays of strings.
[[nodiscard]] std::string json_write_string_vec_list(const std::vector<std::vector<std::string>>& lists);

}  // namespace quillory
