/*
 * Runs short CSS texts through css_tokenize and checks token kinds, decoded values, offsets and
 * block ends. Two of the tests also write every token back with css_token_write, tokenize the
 * result and compare the two readings through the digest from kinds_and_values. No state is
 * shared, so the tests can run in any order.
 */
#include "core/themes/css/css_tokenizer.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

// Joins kind number and value per token, so "a 1" gives "0:a 12: 9:1". Numbers and percentages are
// sliced from `css` by their offsets, so it must be the very text that was tokenized; a dimension
// shows its unit alone.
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
  // Hex 72 is "r" and the space after it belongs to the escape, so the name is "url" and the whole
  // text one token.
  const auto tokens = css_tokenize("u\\72 l(a.png)");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].kind, CssTokenKind::url);
  EXPECT_EQ(tokens[0].value, "a.png");

  // A quoted argument makes url( a function token, whose value keeps the case as written.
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
  // Only the first token is compared, as some texts yield more. A raw newline spoils a string,
  // while the end of input just closes it.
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
  // The two spaces form one token, [1, 3), which puts "}" at index 6 and offset 7.
  const auto tokens = css_tokenize("a  {b:c}");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[1].begin, 1u);
  EXPECT_EQ(tokens[1].end, 3u);
  EXPECT_EQ(tokens[6].begin, 7u);
}

TEST(CssTokenizer, BlockEndsPairOnlyTheMatchingCloser) {
  const auto tokens = css_tokenize("[(])x");
  EXPECT_EQ(tokens[0].block_end, tokens.size());  // "[" never closes: "]" sits inside "("
  // "(" skips the "]" at index 2 and pairs with ")" at 3; "x" opens nothing and holds its own
  // index.
  EXPECT_EQ(tokens[1].block_end, 3u);
  EXPECT_EQ(tokens[4].block_end, 4u);
  // Deep nesting is paired without recursion.
  const std::string deep(100000, '(');
  const auto deep_tokens = css_tokenize(deep);
  EXPECT_EQ(deep_tokens.front().block_end, deep_tokens.size());
}

// Readings are compared, not text, since the written form may differ. The unit in "1\65 3px" is
// "e3px": written without its escape it would read as 1e3 with the unit "px".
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
  // The digest hides the quotes, so the change to double quotes is checked on the text itself.
  EXPECT_EQ(css_token_written(css_tokenize("'a'")[0], "'a'"), "\"a\"");
}

// A NUL reads as U+FFFD before anything else, and a backslash that ends the
// input inside a name is an escape of U+FFFD.
TEST(CssTokenizer, NulAndFinalBackslashReadAsReplacementCharacters) {
  struct Case {
    std::string css;
    std::string want;  // kinds and values
  };
  const std::string r = "\xEF\xBF\xBD";
  const auto kind = [](CssTokenKind k) { return std::to_string(static_cast<int>(k)) + ":"; };
  // The explicit lengths keep the NULs: without one, the text would end at the first.
  const Case cases[] = {
      {std::string("\0red", 4), kind(CssTokenKind::ident) + r + "red"},
      {std::string("a\0b", 3), kind(CssTokenKind::ident) + "a" + r + "b"},
      {std::string("url(\0x)", 7), kind(CssTokenKind::url) + r + "x"},
      {std::string("#\0", 2), kind(CssTokenKind::hash) + r},
      {std::string("-\0", 2), kind(CssTokenKind::ident) + "-" + r},
      {"a\\", kind(CssTokenKind::ident) + "a" + r},
      {"#a\\", kind(CssTokenKind::hash) + "a" + r},
      {"@a\\", kind(CssTokenKind::at_keyword) + "a" + r},
      {"url(a\\", kind(CssTokenKind::url) + "a" + r},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds_and_values(c.css), c.want) << c.css;
}

// Written forms set one after another read back as the same tokens; no NUL
// is ever written.
TEST(CssTokenizer, WrittenSequencesReadBackTheSame) {
  // Unescaped, the "--" before ">" would join it as a cdc, and "<!" before "--" would become a
  // cdo.
  const std::string samples[] = {"content:\\-->", "<!\\--", "-\\-->", "#\\-->", std::string("/*\0*/a", 6),
                                 std::string("'\0\n", 3), std::string("url(\0 x)", 8)};
  for (const std::string& css : samples) {
    std::string written;
    for (const CssToken& t : css_tokenize(css)) css_token_write(written, t, css);
    EXPECT_EQ(kinds_and_values(written), kinds_and_values(css)) << css << " -> " << written;
    EXPECT_EQ(written.find('\0'), std::string::npos) << css;
  }
}

}  // namespace
}  // namespace quillory
