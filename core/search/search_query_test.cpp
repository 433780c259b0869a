/*
 * Pins down how query text is split and how the full-text expression is written, using tables of
 * inputs with exact expected results plus one test for each limit of sixteen. The functions are
 * pure, so no store or fixture is needed.
 */
#include "core/search/search_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

SearchWord plain(std::string w) { return {std::move(w), false}; }
SearchWord colour(std::string w) { return {std::move(w), true}; }

struct ParseCase {
  const char* query;
  std::vector<std::string> tags;
  std::vector<SearchWord> words;
};

TEST(SearchParseQuery, SplitsTagsAndWords) {
  // The cases cover wide and no-break spaces, an unclosed quote that runs to the end, and blank
  // quotes that fall back to words. Punctuation stays part of a tag, and "#ffff" is a tag because
  // four digits do not count as a colour here.
  const std::vector<ParseCase> cases = {
      {"#work #home receipts", {"work", "home"}, {plain("receipts")}},
      {"  \t\u3000 milk\u00A0eggs  ", {}, {plain("milk"), plain("eggs")}},
      {"#\"  two words \" after", {"two words"}, {plain("after")}},
      {"#\"runs to the end", {"runs to the end"}, {}},
      {"#\"\" x", {}, {plain("#\"\""), plain("x")}},
      {"#\"   \"", {}, {plain("#\""), plain("\"")}},
      {"# alone", {}, {plain("#"), plain("alone")}},
      {"#work, rest", {"work,"}, {plain("rest")}},
      {"#fff #A1B2C3 #ffff #fff,", {"ffff", "fff,"}, {colour("#fff"), colour("#A1B2C3")}},
      {"Café TAX", {}, {plain("Café"), plain("TAX")}},
      {"", {}, {}},
      {" \n ", {}, {}},
  };
  for (const auto& c : cases) {
    const SearchTerms t = search_parse_query(c.query);
    EXPECT_EQ(t.tags, c.tags) << c.query;
    EXPECT_EQ(t.words, c.words) << c.query;
  }
}

TEST(SearchParseQuery, KeepsOnlySixteenTagTerms) {
  std::string query;
  // Seventeen tags are one more than fit, so t17 is dropped.
  for (int i = 1; i <= 17; ++i) query += "#t" + std::to_string(i) + " ";
  // The quoted tag comes after the limit and is dropped too, but parsing has to go on to reach
  // "word".
  query += "#\"quoted\" word";
  const SearchTerms t = search_parse_query(query);
  ASSERT_EQ(t.tags.size(), 16u);
  EXPECT_EQ(t.tags.front(), "t1");
  EXPECT_EQ(t.tags.back(), "t16");
  EXPECT_EQ(t.words, std::vector<SearchWord>{plain("word")});
}

TEST(SearchMatchExpression, QuotesEveryPieceAndPrefixesTheLast) {
  struct Case {
    const char* words;
    std::optional<std::string> expr;
  };
  // A word text is split at anything not alphanumeric, so "tax-return#2" gives three pieces, while
  // "½" counts as alphanumeric and stays.
  const std::vector<Case> cases = {
      {"Quarterly tax-return#2", R"("Quarterly" "tax" "return" "2"*)"},
      {"#fff", R"("fff"*)"},
      {"café ½ x", R"("café" "½" "x"*)"},
      // Everything FTS5 would read as syntax is a separator here.
      {"a OR b NEAR(c d) -e ^f g:h \"i", R"("a" "OR" "b" "NEAR" "c" "d" "e" "f" "g" "h" "i"*)"},
      {"!!! --", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(search_match_expression(c.words), c.expr) << c.words;
}

TEST(SearchMatchExpression, KeepsSixteenPieces) {
  std::string words;
  for (int i = 1; i <= 20; ++i) words += "w" + std::to_string(i) + " ";
  auto expr = search_match_expression(words);
  ASSERT_TRUE(expr);
  // The star must sit on the sixteenth piece, the last one kept, and not on w20, the last one
  // typed.
  EXPECT_NE(expr->find("\"w16\"*"), std::string::npos) << *expr;
  EXPECT_EQ(expr->find("w17"), std::string::npos) << *expr;
  EXPECT_EQ(expr->find("\"w15\"*"), std::string::npos) << *expr;
}

}  // namespace
}  // namespace quillory
