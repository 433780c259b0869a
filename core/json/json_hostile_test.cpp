// Hostile input: truncated and corrupted texts never crash the reader, and
// every refusal carries a position inside the text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/json/json.h"
#include "core/json/store_enums.h"

namespace quillory {
namespace {

// Feeds damaged JSON to the typed and the generic reader and checks how each copes. Sample mixes
// optionals, a list, a map, a Patch and a free-form value, so one text drives many reading paths.
// The tests first read kText intact, then hand its prefixes, its one-byte corruptions and random
// strings to expect_sane, which accepts success and refusal alike.
struct Sample {
  std::string name;
  std::optional<std::string> label;
  std::vector<PaperColor> colors;
  std::map<std::string, Timestamp> seen;
  std::optional<std::optional<std::uint32_t>> limit;
  Patch<std::string> theme;
  nlohmann::json extra;
};

JsonStatus json_read(const JsonView& v, Sample& out) {
  static const JsonRecord<Sample> r(
      "Sample", {json_field("name", &Sample::name), json_field("label", &Sample::label),
                 json_field("colors", &Sample::colors), json_field("seen", &Sample::seen),
                 json_field("limit", &Sample::limit).defaulted(), json_field("theme", &Sample::theme),
                 json_field("extra", &Sample::extra)});
  return r.read(v, out);
}

const std::string kText =
    "{\"name\":\"n\\u00e9\\ud83d\\ude00\",\"label\":null,\"colors\":[\"pink\",{\"gray\":null}],"
    "\"seen\":{\"01H\":\"2024-03-01T10:20:30.456+02:00\"},\"limit\":7,\r\n"
    "\"theme\":[\"set\",\"dark\"],\"extra\":{\"a\":[1.5e3,-2,true,false,null,{}],\"b\":\"\\\"\"}}";

// A text can be sound JSON and still be refused as a Sample, so the two results are judged
// separately.
void expect_sane(std::string_view text) {
  auto typed = json_parse<Sample>(text);
  if (!typed) {
    const auto& e = typed.error();
    EXPECT_FALSE(e.message.empty());
    EXPECT_GE(e.line, 1u) << text;
    EXPECT_GE(e.column, 1u) << text;
    // A fault at the end of input sits one past the last byte, hence the + 1: an empty text may
    // report column 1.
    EXPECT_LE(e.column, text.size() + 1) << text;
  }
  auto generic = json_parse_value(text);
  if (generic) {
    // What reads as a generic value writes back to text that reads the same.
    auto again = json_parse_value(json_write_value(*generic));
    ASSERT_TRUE(again);
    EXPECT_EQ(json_write_value(*again), json_write_value(*generic));
  }
}

TEST(JsonHostile, TheSampleReads) {
  auto s = json_parse<Sample>(kText);
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->colors.size(), 2u);
  EXPECT_EQ(s->theme.value, "dark");
}

TEST(JsonHostile, EveryPrefixIsHandled) {
  for (std::size_t n = 0; n < kText.size(); ++n) expect_sane(std::string_view(kText).substr(0, n));
}

TEST(JsonHostile, CorruptedBytesAreHandled) {
  std::mt19937 rng(12345);
  const char replacements[] = {'\0', '"', '\\', '[', ']', '{', '}', ',', ':', '\x01', '\x80', '\xff', '-', 'e', '0', ' '};
  for (std::size_t i = 0; i < kText.size(); ++i) {
    for (const char c : replacements) {
      std::string text = kText;
      // The replacement can equal the byte already there, such as the quote at index 1, which
      // leaves the text well formed.
      text[i] = c;
      expect_sane(text);
    }
  }
  for (int round = 0; round < 500; ++round) {
    std::string text(rng() % 64, ' ');
    // The literal has 37 characters, so index 37 draws its terminating NUL; changing the literal
    // means changing the modulus.
    for (auto& c : text) c = "[]{}\":,0123456789.eE-+truefalsnl \\u\t\n"[rng() % 38];
    expect_sane(text);
  }
}

}  // namespace
}  // namespace quillory
