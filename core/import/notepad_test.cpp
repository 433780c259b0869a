/*
 * Checks the splitter against a table of texts, then against itself with the same texts fed in
 * pieces, and covers list markers, chunk details and the normal form and hash beneath them.
 * Expected chunks are written in normal form, as notepad_split returns them. Texts with a NUL byte
 * are built with an explicit length, since a plain literal would end at the NUL.
 */
#include "core/import/notepad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/import/chunk_text.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

// The base time does not matter, as only the texts are kept.
std::vector<std::string> texts(std::string_view text) {
  std::vector<std::string> out;
  for (auto& c : notepad_split(text, Timestamp{}, false)) out.push_back(c.text);
  return out;
}

TEST(NotepadSplit, WhereChunksEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> chunks;
  };
  // Some rows turn on the length rule: "a" and "b" around a rule give nothing, and "ab" is dropped
  // where "abc" stays. In others the marker decides: "1.first" has no space after its dot, so it
  // is no list item and two blank lines do split it.
  const std::vector<Case> cases = {
      {"first line\n\n\nsecond line", {"first line", "second line"}},
      {"first line\n\nsecond line", {"first line\n\nsecond line"}},
      {"- one\n\n\n- two", {"- one\n- two"}},
      {"plain line\n\n- item", {"plain line\n- item"}},
      {"a\n---\nb", {}},
      {"long one\n==\nlong two", {"long one", "long two"}},
      {"line one\n-\nline two", {"line one\n-\nline two"}},
      {"\n\n  \t\n\n", {}},
      {"---\n===\n----", {}},
      {"ab\n\n\nabc", {"abc"}},
      {"\xE4\xB8\x80\xE4\xBA\x8C\n\n\n\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89"}},
      {"one\r\n\r\n\r\ntwo\rthree", {"one", "two\nthree"}},
      {std::string("tw\0o lines", 10), {"two lines"}},
      {"  Hello  \nworld\r\n\n  indented  ", {"Hello\nworld\n\n  indented"}},
      {"1. first\n\n\n2) second\n\n\n[x] third\n\n\n\xE2\x80\xA2 fourth", {"1. first\n2) second\n[x] third\n\xE2\x80\xA2 fourth"}},
      {"1.first\n\n\n2.second", {"1.first", "2.second"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.text), c.chunks) << c.text;
}

// Every text cut at every byte (inside characters, CR LF pairs and rule
// lines) and fed in pieces gives the chunks of the whole.
TEST(NotepadSplit, PiecesGiveTheChunksOfTheWhole) {
  const std::vector<std::string> texts_in = {
      "one\r\n\r\n\r\ntwo\rthree\r",
      "caf\xC3\xA9  \n\n\n\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE2\x80\x83\n---\nnext one",
      "- one\n\n\n- two\n\n\nplain\n\nline\n==\nend text",
      std::string("a\r\0\nb\0c\r\r\nd\n\n\nlast\xF0\x9F\x98\x80", 22),
      "\xE2\x80\xA2 item\n\n\n1) item two\n\n\n  indented\t\n\n\nx\xFF\xFEy",
  };
  for (const std::string& text : texts_in) {
    const std::vector<std::string> whole = texts(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      // The first cut visits every byte position and the second moves on from it in threes. It
      // starts with an empty middle piece, which must not make the splitter forget a CR that ended
      // the piece before.
      for (std::size_t second = cut; second <= text.size(); second += 3) {
        std::vector<std::string> got;
        NotepadSplitter splitter([&](std::string&& chunk) { got.push_back(std::move(chunk)); });
        splitter.feed(std::string_view(text).substr(0, cut));
        splitter.feed(std::string_view(text).substr(cut, second - cut));
        splitter.feed(std::string_view(text).substr(second));
        splitter.finish();
        EXPECT_EQ(got, whole) << text << " cut at " << cut << " and " << second;
      }
    }
  }
}

TEST(NotepadSplit, ListItemShapes) {
  // The last sample starts with an Arabic-Indic digit: any Unicode decimal digit can number an
  // item.
  for (const char* yes : {"- a", "  * a", "\xE2\x80\xA2 a", "12. a", "3) a", "[ ] a", "[X] a", "\xD9\xA3. a"}) {
    EXPECT_TRUE(notepad_is_list_item(yes)) << yes;
  }
  // These fail for lack of white space after the marker, an unknown box letter, a marker that is
  // not at the start, or digits without "." or ")".
  for (const char* no : {"-a", "1.a", "[y] a", "a - b", "-", "12 a"}) {
    EXPECT_FALSE(notepad_is_list_item(no)) << no;
  }
}

TEST(NotepadSplit, ChunksCarryHashOrdinalAndTimes) {
  const Timestamp noon = Timestamp{std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}} + 12h;
  // "ab" is too short to keep, so "two" gets ordinal 1 although it is third in the text, and the
  // times are spread over three chunks, not four.
  auto chunks = notepad_split("one\n\n\nab\n\n\ntwo\n\n\nthree", noon, false);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].text, "two");
  EXPECT_EQ(chunks[1].ordinal, 1u);
  EXPECT_EQ(chunks[1].hash, import_plain_chunk_hash("two"));
  // The last chunk carries the base, so the first of three is two seconds older; newest_at_top
  // below reverses this.
  EXPECT_EQ(chunks[0].created_at, noon - 2s);
  EXPECT_EQ(chunks[2].created_at, noon);
  auto top = notepad_split("one\n\n\ntwo\n\n\nthree", noon, true);
  EXPECT_EQ(top[0].created_at, noon);
  EXPECT_EQ(top[2].created_at, noon - 2s);
}

TEST(ChunkText, NormalFormAndHash) {
  // This is the well-known SHA-256 test value for "abc", which the normal form leaves as it is.
  EXPECT_EQ(import_plain_chunk_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const std::string same : {"abc  \n", "\n\nabc", "abc\xE2\x80\x83", "\tabc\r"}) {
    EXPECT_EQ(import_plain_chunk_hash(same), import_plain_chunk_hash("abc")) << same;
  }
  EXPECT_EQ(chunk_normal_form("a  \r\nb \n\n  c"), "a\nb\n\n  c");
  // Trailing white space of any width goes; a character before it or a stray byte stays.
  EXPECT_EQ(chunk_normal_form("\xC3\xA9 \xE2\x80\x83\n\xE2\x80\x83 \nx\xFF \xC2\xA0"), "\xC3\xA9\n\nx\xFF");
  // Indentation on a later line is part of the text, so it changes the hash.
  EXPECT_NE(import_plain_chunk_hash("a\n  b"), import_plain_chunk_hash("a\nb"));
  for (const std::string t : {"  x \n\n y\t\n", "a\n  b", ""}) {
    // Normalising twice must change nothing, because notepad_split hashes chunks that are already
    // in normal form and the hash normalises again.
    EXPECT_EQ(chunk_normal_form(chunk_normal_form(t)), chunk_normal_form(t));
  }
}

}  // namespace
}  // namespace quillory
