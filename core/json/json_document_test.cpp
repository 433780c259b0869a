// The simple lexer must build exactly the nodes the general one builds (types,
// values, keys and the positions that refusals report), and leave every text
// it does not take, malformed ones included, to the general one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/crypto/freed_memory_test_support.h"
#include "core/json/json_document_impl.h"
#include "core/json/json_view.h"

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
  const auto general = build(text, JsonLexer::general_only);
  EXPECT_EQ(build(text, JsonLexer::simple_first), general) << text;
  EXPECT_EQ(general, build(text, JsonLexer::general_unmasked)) << text;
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

// The general lexer is shown each string's characters masked; what it reads
// must not change: the same values, and every fault of a string found at the
// same place with the same wording.
TEST(JsonLexers, AgreeOnStringsOfEveryKind) {
  const char* texts[] = {
      // well formed
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\u0041\\u00e9\\u20AC\\uD83D\\uDE00\"", "\"\\u0000\"",
      "\"\x7F\"", "\"\xC2\x80\xDF\xBF\"", "\"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\"",
      "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"", "{\"k\\u00e9y\":\"v\\\"al\",\"b\":[\"\\n\",\"\xC3\xA9\"]}",
      "{\"\\u0061\":1,\"a\":2}", "[\"x\", 1.5, \"\\\\\"]",
      // a fault inside a string, after well-formed characters
      "\"abc\\q\"", "\"abc\\", "\"abc\\u12\"", "\"abc\\u12", "\"ab\\uZZZZ\"", "\"ab\\uD800\"",
      "\"ab\\uD800x\"", "\"ab\\uD800\\n\"", "\"ab\\uD800\\u0041\"", "\"ab\\uDC00\"", "\"ab\\uD800\\u",
      "\"ab\x01\"", "\"ab\ncd\"", "\"ab\x1F\"", "\"ab\xC1\xBF\"", "\"ab\xC2\"", "\"ab\xC2x\"",
      "\"ab\xE0\x9F\x80\"", "\"ab\xED\xA0\x80\"", "\"ab\xF0\x8F\x80\x80\"", "\"ab\xF4\x90\x80\x80\"",
      "\"ab\xF5\x80\x80\x80\"", "\"ab\xFF\"", "\"ab\x80\"", "\"ab\xE2\x82\"", "\"abc",
      "{\"a\":\"x\\u00e9\",\"b\":\"y\\k\"}", "[\"\xC3\xA9\",\"\xC3\"]", "{\"a\\x\":1}",
      // strings where the structure is at fault
      "{\"a\\n\" 1}", "[\"\\n\" \"b\"]", "\"\\n\" \"x\"", "{\"\\n\":}", "tr\"ue\"", "1\"\\n\"",
  };
  for (const char* text : texts) expect_same(text);
}

// A refusal is worded by the fault alone, whatever words the string before
// it holds (the library's own message quotes what it last read).
TEST(JsonLexers, WordARefusalByTheFaultNotByTheStringsWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"[\"surrogate \\x\"]", "error: invalid escape at line 1 column 14"},
      {"[\"control character \\q\"]", "error: invalid escape at line 1 column 22"},
      {"{\"number overflow\":\"\xFF\"}", "error: invalid unicode code point at line 1 column 21"},
  };
  for (const auto& [text, refusal] : cases) {
    for (JsonLexer lexer : {JsonLexer::simple_first, JsonLexer::general_only}) {
      EXPECT_EQ(build(text, lexer), std::vector<std::string>{refusal}) << text;
    }
  }
}

// Random texts from string pieces, well formed or not.
TEST(JsonLexers, AgreeOnRandomStringSoup) {
  const char* pieces[] = {"a", "\\n", "\\\"", "\\u00e9", "\\uD83D", "\\uDE00", "\\u12", "\\", "\\q",
                          "\xC3\xA9", "\xC3", "\xA9", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\x01", "\"", "\" ,\"", ":"};
  std::mt19937 rng(97);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int i = 0; i < 20'000; ++i) {
    std::string text = i % 2 ? "[\"" : "{\"k\":\"";
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    text += i % 2 ? "\"]" : "\"}";
    expect_same(text);
  }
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

// A string's characters are held where they can be wiped (the text itself,
// or the document's own storage, wiped when the document goes), never in
// memory released as it was: a string may be a passphrase. Texts the simple
// lexer cannot take are the ones that matter; an ASCII secret among them too.
TEST(JsonDocumentSecrets, NoStringIsReleasedUnwiped) {
  if (!test::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  // The secret in each text starts with "Zq7" and ends with "wX9"; every
  // freed block is searched for either end, so a part copy is found too.
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"{\"passphrase\":\"Zq7p\xC3\xA4ss w\xC3\xB6rd long enough to leave the short buffer wX9\",\"minutes\":15}",
       "Zq7p\xC3\xA4ss w\xC3\xB6rd long enough to leave the short buffer wX9"},
      {"{\"passphrase\":\"Zq7 \\\"quoted\\\" and \\\\ back \\u0001 and more of it wX9\"}",
       "Zq7 \"quoted\" and \\ back \x01 and more of it wX9"},
      {"{\"p\":\"Zq7\\n_wX9\"}", "Zq7\n_wX9"},
      {"{\"account\":\"J\xC3\xB6rg\",\"refresh\":\"Zq7-plain-ascii-refresh-token-of-some-length-wX9\"}",
       "Zq7-plain-ascii-refresh-token-of-some-length-wX9"},
      {"[1.5,\"Zq7 ascii among floats, long enough for the heap wX9\"]",
       "Zq7 ascii among floats, long enough for the heap wX9"},
      {"{\"Zq7 a key \\t escaped wX9\":1}", nullptr},
  };
  for (const auto& c : cases) {
    for (JsonLexer lexer : {JsonLexer::simple_first, JsonLexer::general_only}) {
      test::FreedMemoryWatch watch({"Zq7", "wX9"});
      {
        JsonDocument::Impl doc;
        doc.text = c.text;
        ASSERT_FALSE(json_document_build(doc, lexer)) << c.text;
        bool seen = c.value == nullptr;
        for (const auto& n : doc.nodes) seen = seen || n.text == c.value;
        EXPECT_TRUE(seen) << c.text;
      }
      EXPECT_EQ(watch.stop(), 0u) << c.text;
    }
  }
}

}  // namespace
}  // namespace quillory
