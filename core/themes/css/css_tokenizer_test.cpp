#include "core/themes/css/css_tokenizer.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

std::string kinds_and_values(std::string_view css) {
  std::string out;
  for (const CssToken& t : css_tokenize(css)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(t.kind));
    out += ':';
    out += t.kind == CssTokenKind::number || t.kind == CssTokenKind::percentage ? std::string(css_number_text(t, css))
                                                                               : t.value;
  }
  return out;
}

TEST(CssTokenizer, EscapesSpellUrlFunctionsAndNames) {
  const auto tokens = css_tokenize("u\\72 l(a.png)");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].kind, CssTokenKind::url);
  EXPECT_EQ(tokens[0].value, "a.png");

  const auto quoted = css_tokenize("URL( 'b.png' )");
  ASSERT_GE(quoted.size(), 2u);
  EXPECT_EQ(quoted[0].kind, CssTokenKind::function);
  EXPECT_EQ(quoted[0].value, "URL");

  const auto ident = css_tokenize("\\66 oo");
  ASSERT_EQ(ident.size(), 1u);
  EXPECT_EQ(ident[0].value, "foo");
}

TEST(CssTokenizer, BadTokensAndOffsets) {
  struct Case {
    std::string_view css;
    CssTokenKind first;
  };
  const Case cases[] = {
      {"url(a b)", CssTokenKind::bad_url},
      {"url(a\"b)", CssTokenKind::bad_url},
      {"url(a(b)", CssTokenKind::bad_url},
      {"\"abc\ndef\"", CssTokenKind::bad_string},
      {"'open", CssTokenKind::string},
      {"<!--", CssTokenKind::cdo},
      {"-->", CssTokenKind::cdc},
      {"~=", CssTokenKind::include_match},
      {"#1a", CssTokenKind::hash},
      {"@x", CssTokenKind::at_keyword},
      {"@1", CssTokenKind::delim},
      {"-x", CssTokenKind::ident},
      {"--ground", CssTokenKind::ident},
      {"-1.5e3px", CssTokenKind::dimension},
      {".5%", CssTokenKind::percentage},
      {"+.5", CssTokenKind::number},
      {"/* unclosed", CssTokenKind::comment},
  };
  for (const Case& c : cases) {
    const auto tokens = css_tokenize(c.css);
    ASSERT_FALSE(tokens.empty()) << c.css;
    EXPECT_EQ(tokens[0].kind, c.first) << c.css;
  }
  const auto tokens = css_tokenize("a  {b:c}");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[1].begin, 1u);
  EXPECT_EQ(tokens[1].end, 3u);
  EXPECT_EQ(tokens[6].begin, 7u);
}

TEST(CssTokenizer, BlockEndsPairOnlyTheMatchingCloser) {
  const auto tokens = css_tokenize("[(])x");
  EXPECT_EQ(tokens[0].block_end, tokens.size());  // "[" never closes: "]" sits inside "("
  EXPECT_EQ(tokens[1].block_end, 3u);
  EXPECT_EQ(tokens[4].block_end, 4u);
  // Deep nesting is paired without recursion.
  const std::string deep(100000, '(');
  const auto deep_tokens = css_tokenize(deep);
  EXPECT_EQ(deep_tokens.front().block_end, deep_tokens.size());
}

TEST(CssTokenizer, WrittenFormsReadBackTheSame) {
  const std::string_view samples[] = {
      "a\\ b", "'it''s'", "\"q\\\"\"", "1e3", "1\\65 3px", "#-x", "#1", "url(a\\)b)", "-\\31 x", "\\-",
      "10e", "+.5%", "\\0 x",
  };
  for (const std::string_view css : samples) {
    std::string written;
    for (const CssToken& t : css_tokenize(css)) css_token_write(written, t, css);
    EXPECT_EQ(kinds_and_values(written), kinds_and_values(css)) << css << " -> " << written;
  }
  EXPECT_EQ(css_token_written(css_tokenize("'a'")[0], "'a'"), "\"a\"");
}

}  // namespace
}  // namespace quillory
