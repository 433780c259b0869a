/*
 * Takes notes through the whole trip: joined into one text with byte ranges, written as JSON,
 * parsed again, and cut back into the same notes. The parser tests look at the shape of the JSON
 * alone, while the fit tests pair a companion with a text and vary ranges, digest or version. The
 * split test adds the disk, placing a companion beside a text path in a temporary folder and
 * changing what lies there between calls.
 */
#include "core/export/companion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto/sha256.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

// Digests the very text it will be matched with, so the digest agrees and a refusal must come from
// the ranges.
Companion fitting(std::string_view text, std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
  return Companion{1, sha256_hex(text), std::move(ranges)};
}

TEST(Companion, BuildAndByteForm) {
  const auto built = export_text_build({{"n1", "abc"}, {"n2", "defgh"}});
  EXPECT_EQ(built.text, "abc\n\ndefgh");
  // "abc" fills bytes 0 to 3, the two newlines 3 to 5, and "defgh" 5 to 10; the separator belongs
  // to no range.
  EXPECT_EQ(built.companion.ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 3}, {5, 10}}));
  const std::string json = export_companion_to_json(built.companion);
  EXPECT_EQ(json, "{\n  \"version\": 1,\n  \"digest\": \"" + sha256_hex("abc\n\ndefgh") +
                      "\",\n  \"ranges\": [\n    [\n      0,\n      3\n    ],\n    [\n      5,\n      10\n    ]\n  ]\n}");
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 13);  // 14 lines
  EXPECT_EQ(*json_parse_companion(json), built.companion);

  const auto empty = export_text_build({});
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(export_companion_to_json(empty.companion),
            "{\n  \"version\": 1,\n  \"digest\": \"" + sha256_hex("") + "\",\n  \"ranges\": []\n}");
  // No notes and an empty text do fit: the answer is a present but empty list, which callers must
  // tell apart from none.
  EXPECT_EQ(export_companion_fit(empty.companion, ""), std::vector<std::string>{});
  EXPECT_EQ(export_companion_path("/a/notes.txt"), fs::path("/a/notes.txt.quillory.json"));
}

TEST(Companion, ReadingIsStrict) {
  const std::string d = "\"" + sha256_hex("") + "\"";
  EXPECT_TRUE(json_parse_companion(R"({"ranges":[],"digest":)" + d + R"(,"version":1})"));
  EXPECT_TRUE(json_parse_companion("[1," + d + ",[[0,0]]]"));
  // One broken rule per entry: an unknown key, a missing key, a repeated key, a range of three
  // numbers, a range of one, a negative version, a fractional offset, an array one element short,
  // and a bare string.
  for (const std::string& bad : std::vector<std::string>{R"({"version":1,"digest":)" + d + R"(,"ranges":[],"extra":1})",
                                R"({"version":1,"digest":)" + d + "}",
                                R"({"version":1,"version":1,"digest":)" + d + R"(,"ranges":[]})",
                                R"({"version":1,"digest":)" + d + R"(,"ranges":[[0,1,2]]})",
                                R"({"version":1,"digest":)" + d + R"(,"ranges":[[0]]})",
                                R"({"version":-1,"digest":)" + d + R"(,"ranges":[]})",
                                R"({"version":1,"digest":)" + d + R"(,"ranges":[[0.5,1]]})",
                                "[1," + d + "]", "\"x\""}) {
    EXPECT_FALSE(json_parse_companion(bad)) << bad;
  }
}

TEST(Companion, FitChecks) {
  const std::string text = "first\n\nsecond";
  EXPECT_EQ(export_companion_fit(fitting(text, {{0, 5}, {7, 13}}), text),
            (std::vector<std::string>{"first", "second"}));
  // Notes holding blank lines still come back whole.
  const std::string inner = "a\n\nb\n\nc";
  // The first range runs over the inner blank line at bytes 1 and 2; the real separator is at 4
  // and 5, so the next note starts at 6.
  EXPECT_EQ(export_companion_fit(fitting(inner, {{0, 4}, {6, 7}}), inner), (std::vector<std::string>{"a\n\nb", "c"}));
  // Two empty notes leave just the separator, hence empty ranges at 0 and 2.
  EXPECT_EQ(export_companion_fit(fitting("\n\n", {{0, 0}, {2, 2}}), "\n\n"), (std::vector<std::string>{"", ""}));
  // The accented letter takes two bytes, so the text is 2 + 2 + 1 = 5 bytes long and a range
  // ending at 1 cuts the letter in half.
  const std::string wide = "\xC3\xA9\n\nx";
  struct Case {
    const char* name;
    Companion c;
    std::string_view text;
  };
  // The good ranges for `text` are 0 to 5 and 7 to 13, since 5 + 2 + 6 = 13; the cases on it
  // change one thing each.
  const Case bad[] = {
      {"gap of one", fitting(text, {{0, 5}, {6, 13}}), text},
      {"gap of three", fitting("ab\n\n\ncd", {{0, 2}, {5, 7}}), "ab\n\n\ncd"},
      {"overlap", fitting(text, {{0, 7}, {5, 13}}), text},
      {"short of the end", fitting(text, {{0, 5}, {7, 12}}), text},
      {"beyond the end", fitting(text, {{0, 5}, {7, 14}}), text},
      {"wrong digest", Companion{1, sha256_hex("other"), {{0, 5}, {7, 13}}}, text},
      {"version 2", Companion{2, sha256_hex(text), {{0, 5}, {7, 13}}}, text},
      {"inside a character", fitting(wide, {{0, 1}, {3, 5}}), wide},
      {"first range late", fitting(text, {{2, 5}, {7, 13}}), text},
  };
  for (const auto& c : bad) EXPECT_FALSE(export_companion_fit(c.c, c.text)) << c.name;
}

TEST(Companion, SplitReadsTheFileBesideTheText) {
  TempDir dir;
  const fs::path txt = dir.path() / "notes.txt";
  const auto built = export_text_build({{"a", "one"}, {"b", "two"}});
  EXPECT_FALSE(export_companion_split(txt, built.text));  // no companion
  std::ofstream(export_companion_path(txt), std::ios::binary) << export_companion_to_json(built.companion);
  EXPECT_EQ(export_companion_split(txt, built.text), (std::vector<std::string>{"one", "two"}));
  // One more byte breaks the digest and also leaves the last range short of the end.
  EXPECT_FALSE(export_companion_split(txt, built.text + "x"));
  // One byte over the bound is not read at all.
  std::ofstream(export_companion_path(txt), std::ios::binary | std::ios::trunc)
      << export_companion_to_json(built.companion) << std::string(kCompanionMaxBytes, ' ');
  EXPECT_FALSE(export_companion_split(txt, built.text));
  fs::remove(export_companion_path(txt));
  // The file has to go first, as a folder can't be created over it; a companion path that exists
  // but is no regular file also yields none.
  fs::create_directory(export_companion_path(txt));
  EXPECT_FALSE(export_companion_split(txt, built.text));
}

}  // namespace
}  // namespace quillory
