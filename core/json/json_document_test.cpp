// The simple lexer must build exactly the nodes the general one builds (types,
// values, keys and the positions that refusals report), and leave every text
// it does not take, malformed ones included, to the general one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/json/json_document_impl.h"

namespace quillory {
namespace {

std::string describe(const JsonNode& n) {
  return std::to_string(static_cast<int>(n.type)) + " d" + std::to_string(n.depth) + " f" +
         std::to_string(n.first_child) + " l" + std::to_string(n.last_child) + " n" + std::to_string(n.next_sibling) +
         " c" + std::to_string(n.count) + " s" + std::to_string(n.start) + " e" + std::to_string(n.end) + " k" +
         std::to_string(n.key_end) + " [" + std::string(n.key) + "] [" + std::string(n.text) + "] " + std::to_string(n.boolean) + " " +
         std::to_string(n.unsigned_value) + " " + std::to_string(n.signed_value) + " " +
         std::to_string(n.float_value) + (std::signbit(n.float_value) ? "-" : "+");
}

// The nodes or the refusal, as text, from one lexer.
std::vector<std::string> build(std::string_view text, JsonLexer lexer) {
  JsonDocument::Impl doc;
  doc.text = text;
  std::vector<std::string> out;
  if (auto err = json_document_build(doc, lexer)) {
    out.push_back("error: " + err->to_string());
    return out;
  }
  for (const auto& n : doc.nodes) out.push_back(describe(n));
  return out;
}

void expect_same(std::string_view text) {
  EXPECT_EQ(build(text, JsonLexer::simple_first), build(text, JsonLexer::general_only)) << text;
}

TEST(JsonLexers, AgreeOnTextsInAndAroundTheSimpleSubset) {
  const char* texts[] = {
      // taken by the simple lexer
      "{}", "[]", "0", "7", "-7", "null", "true", "false", "\"\"", "\"a b\"", " \t\r\n{ } ",
      "{\"hlc\":\"2026-03-07T09:05:02.041Z\",\"device\":\"01HZZZZZZZZZZZZZZZZZZZZZB1\"}",
      "{\"tracking\":[],\"urls\":[{\"start\":0,\"end\":12},{\"start\":20,\"end\":31}],\"codeBlock\":null}",
      "[1, [2, [3, []]], {\"a\": {\"b\": [true, false, null]}}]", "{\"a\":1,\"a\":2}",
      "123456789012345678", "-123456789012345678", "[0,-1,10]",
      "{\n  \"x\" : 1 ,\n  \"y\" : [ ]\n}",
      // left to the general lexer
      "-0", "01", "1.5", "1e3", "1E+3", "-", "1234567890123456789", "18446744073709551616", "\"\\n\"", "\"\\u00e9\"",
      "\"\xC3\xA9\"", "\"\xFF\"", "\"a\tb\"", "\x7F", "\"\x7F\"", "\xEF\xBB\xBF{}",
      // malformed: refused, with the general lexer's wording and position
      "", " ", "{", "[", "}", "]", "[1,]", "[,1]", "{\"a\"}", "{\"a\" 1}", "{\"a\":}", "{,}", "{1:2}", "[1 2]",
      "[1}", "{\"a\":1]", "{} {}", "[] x", "nul", "truex", "[true false]", "\"open", "[1-2]", "[1true]",
      "{\"a\":1,}", "[\"a\":1]", "{\"a\"::1}",
  };
  for (const char* text : texts) expect_same(text);
}

// Random texts from tokens of both subsets, mostly malformed.
TEST(JsonLexers, AgreeOnRandomTokenSoup) {
  const char* tokens[] = {"{", "}", "[", "]", ",", ":", " ", "\n", "\"a\"", "\"\"", "1", "-2", "0", "01", "-0",
                          "1.5", "true", "null", "nul", "\"\\n\"", "\"\xC3\xA9\"", "123456789012345678",
                          "1234567890123456789", "1e5", "x"};
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  for (int i = 0; i < 20'000; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += tokens[pick(rng)];
    expect_same(text);
  }
}

// Random well-formed values, with random white space, nested a few levels.
std::string random_value(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> kind(0, depth > 4 ? 5 : 7);
  std::uniform_int_distribution<int> small(0, 4);
  auto space = [&] { return std::string(static_cast<std::size_t>(small(rng) % 3), " \n"[small(rng) % 2]); };
  switch (kind(rng)) {
    case 0: return "null";
    case 1: return small(rng) % 2 ? "true" : "false";
    case 2: return std::to_string(static_cast<long long>(rng() % 2'000'000) - 1'000'000);
    case 3: return std::to_string(rng() % 100);
    case 4: return "\"k" + std::to_string(rng() % 50) + "\"";
    case 5: return small(rng) == 0 ? "1.25" : "\"plain text\"";
    case 6: {
      std::string out = "[" + space();
      for (int n = small(rng); n > 0; --n) out += random_value(rng, depth + 1) + space() + (n > 1 ? "," : "") + space();
      return out + "]";
    }
    default: {
      std::string out = "{" + space();
      for (int n = small(rng); n > 0; --n) {
        out += "\"m" + std::to_string(n) + "\"" + space() + ":" + space() + random_value(rng, depth + 1) + space() +
               (n > 1 ? "," : "") + space();
      }
      return out + "}";
    }
  }
}

TEST(JsonLexers, AgreeOnRandomWellFormedValues) {
  std::mt19937 rng(7);
  for (int i = 0; i < 5'000; ++i) {
    const std::string text = random_value(rng, 0);
    expect_same(text);
    // A cut anywhere makes it malformed (or a shorter value); still the same answer.
    expect_same(std::string_view(text).substr(0, rng() % (text.size() + 1)));
  }
}

}  // namespace
}  // namespace quillory
