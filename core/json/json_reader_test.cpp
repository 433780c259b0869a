// Reading whole texts: syntax, trailing characters, nesting, numbers and the
// generic value's key rules.
#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace quillory {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string error_text(std::string_view text) {
  auto v = json_parse_value(text);
  return v ? "ok: " + json_write_value(*v) : v.error().to_string();
}

struct TextCase {
  std::string text;
  std::string expected;  // "ok: <compact text>" or the error text
};

class ParseValueTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseValueTable, ReadsOrRefuses) { EXPECT_EQ(error_text(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseValueTable,
    ::testing::Values(
        // White space of the four kinds around the value.
        TextCase{" \t\n\r{\"a\":1} \t\n\r", "ok: {\"a\":1}"},
        TextCase{"{\"a\":1}x", "trailing characters at line 1 column 8"},
        TextCase{"[1] [2]", "trailing characters at line 1 column 5"},
        TextCase{"1\n  2", "trailing characters at line 2 column 3"},
        TextCase{"01", "trailing characters at line 1 column 2"},
        // A NUL byte is not the end of the text.
        TextCase{std::string("{\"a\":1}\0{\"b\":2}", 15), "trailing characters at line 1 column 8"},
        TextCase{std::string("1\0", 2), "trailing characters at line 1 column 2"},
        TextCase{std::string("[\"s\"] \n\0", 8), "trailing characters at line 2 column 1"},
        // Repeated keys in a generic object: the last value stays; keys sorted by bytes.
        TextCase{"{\"b\":1,\"a\":2,\"b\":3}", "ok: {\"a\":2,\"b\":3}"},
        TextCase{"{\"ab\":1,\"a\":2,\"B\":3,\"\xc3\xa9\":4}", "ok: {\"B\":3,\"a\":2,\"ab\":1,\"\xc3\xa9\":4}"},
        // Numbers: integers by sign and size, everything else float.
        TextCase{"[0,-1,18446744073709551615,18446744073709551616,-9223372036854775809,1.5,1E2]",
                 "ok: [0,-1,18446744073709551615,1.8446744073709552e+19,-9.223372036854776e+18,1.5,100.0]"},
        TextCase{"-0", "ok: -0.0"},
        TextCase{"1e400", "number out of range at line 1 column 5"},
        // Strings: escapes, surrogate pairs, raw control characters, lone surrogates.
        TextCase{"\"a\\u00e9\\ud83d\\ude00\\/\"", "ok: \"a\xc3\xa9\xf0\x9f\x98\x80/\""},
        TextCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        TextCase{"\"\\ud800\"", "lone surrogate in hex escape at line 1 column 8"},
        TextCase{"\"\\udc00\"", "lone surrogate in hex escape at line 1 column 7"},
        TextCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        // Syntax refusals.
        TextCase{"", "EOF while parsing a value at line 1 column 1"},
        TextCase{"[1,]", "expected value at line 1 column 4"},
        TextCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        TextCase{"{a:1}", "key must be a string at line 1 column 2"},
        TextCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        TextCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
        TextCase{"['a']", "expected value at line 1 column 2"},
        TextCase{"NaN", "expected value at line 1 column 1"},
        TextCase{"/* c */ 1", "expected value at line 1 column 1"},
        TextCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        TextCase{"[1,\n2,\n", "EOF while parsing a value at line 2 column 3"}));

TEST(JsonNesting, GenericValueNestsAtMost127Levels) {
  EXPECT_TRUE(json_parse_value(nested_arrays(127)));
  auto refused = json_parse_value(nested_arrays(128));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "recursion limit exceeded at line 1 column 128");
  // Objects count the same way as arrays.
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_EQ(json_parse_value(objects).error().message, "recursion limit exceeded");
}

TEST(JsonNesting, VeryDeepInputIsRefusedWithoutExhaustingTheStack) {
  auto refused = json_parse_value(nested_arrays(200000));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
  EXPECT_FALSE(json_parse_value(std::string(200000, '[')));
  // The document refuses it while parsing, at the first level too deep,
  // whether the brackets close or not.
  for (const std::string& text : {nested_arrays(145000), std::string(2 * 1024 * 1024, '[')}) {
    auto doc = JsonDocument::parse(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().to_string(), "recursion limit exceeded at line 1 column 128");
  }
}

TEST(JsonParseBytes, ReadsTheSameAsText) {
  const std::string text = "{\"k\":[true,false,null]}";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto v = json_parse_value_bytes(bytes);
  ASSERT_TRUE(v);
  EXPECT_EQ(json_write_value(*v), text);
}

}  // namespace
}  // namespace quillory
