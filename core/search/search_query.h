// Search query parsing: one line of query text becomes tag terms and words,
// and the words become an FTS5 MATCH expression.
//
// A tag term is a token that starts with "#" ("#work", or "#\"two words\"" for
// a name with spaces); everything else is a word. A "#" followed by a hex
// colour stays a word here: whether it names a tag is decided against the
// database (search_tags.h). Neither case nor diacritics are changed; matching
// leaves both to the full-text tokenizer.
//
// The MATCH expression quotes every term, so operators a user types (AND, OR,
// NEAR, "-", "^", ":" ...) are ordinary text to FTS5 and can never make the
// statement fail. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// At most this many tag terms take part in one search (parsed tags and
// promoted colour words together).
inline constexpr std::size_t kSearchMaxTagTerms = 16;
// At most this many alphanumeric pieces go into a MATCH expression.
inline constexpr std::size_t kSearchMaxMatchTerms = 16;

struct SearchWord {
  std::string text;
  bool colour = false;  // "#" followed by a hex colour, "#" included

  bool operator==(const SearchWord&) const = default;
};

struct SearchTerms {
  std::vector<std::string> tags;  // without the leading "#", in query order
  std::vector<SearchWord> words;  // in query order

  [[nodiscard]] bool empty() const { return tags.empty() && words.empty(); }
  bool operator==(const SearchTerms&) const = default;
};

// Splits the query into tag terms and words. Never fails.
[[nodiscard]] SearchTerms search_parse_query(std::string_view text);

// The MATCH expression of a word text: its first 16 alphanumeric pieces, each
// quoted, joined by one space, the last one a prefix ("*"); none when the text
// holds no alphanumeric character.
[[nodiscard]] std::optional<std::string> search_match_expression(std::string_view word_text);

}  // namespace quillory
