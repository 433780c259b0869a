#include "core/capture/capture_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

std::vector<std::string> texts(std::string_view in) {
  std::vector<std::string> out;
  for (auto& c : text_chunks_split(in, Timestamp{}, false)) out.push_back(c.text);
  return out;
}

using V = std::vector<std::string>;

TEST(TextChunksTest, PieceBoundaries) {
  struct Case {
    const char* name;
    std::string in;
    V out;
  } cases[] = {
      {"separators end pieces and vanish", "one\n---\ntwo\r\n  ==  \r\nthree", {"one", "two", "three"}},
      {"a lone dash is text", "one\n-\ntwo", {"one\n-\ntwo"}},
      {"one blank line stays", "one\n\ntwo", {"one\n\ntwo"}},
      {"two blank lines split", "one\n\n \ntwo", {"one", "two"}},
      {"blank lines inside a list go", "- a\n\n\n- b\n\n1. c", {"- a\n- b\n1. c"}},
      {"a list item next to a paragraph drops one blank", "intro\n\n[x] done", {"intro\n[x] done"}},
      {"a list item next to a paragraph splits on two", "intro\n\n\n* item", {"intro", "* item"}},
      {"edges and empty pieces vanish", "\n\n  \n---\n---\nonly\n\n\n", {"only"}},
      {"lines keep their indentation", "  a\n\tb", {"  a\n\tb"}},
      {"nothing", "\n \n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(c.in), c.out);
  }
}

TEST(TextChunksTest, ListItemShapes) {
  for (const char* yes : {"- a", "  * a", "• a", "12. a", "3) a", "[ ] a", "[X] a", "٣. a"}) {
    EXPECT_TRUE(text_chunk_is_list_item(yes)) << yes;
  }
  for (const char* no : {"-a", "1.a", "[y] a", "a - b", "-", "12 a"}) {
    EXPECT_FALSE(text_chunk_is_list_item(no)) << no;
  }
}

TEST(TextChunksTest, PiecesAreOneSecondApartEndingAtTheImportTime) {
  const Timestamp t = *time_parse_stamp("2026-05-01T10:00:00.500Z");
  auto oldest_first = text_chunks_split("a\n---\nb\n---\nc", t, false);
  ASSERT_EQ(oldest_first.size(), 3u);
  EXPECT_EQ(time_format_stamp(oldest_first[0].at), "2026-05-01T09:59:58.500Z");
  EXPECT_EQ(oldest_first[2].at, t);
  auto newest_first = text_chunks_split("a\n---\nb\n---\nc", t, true);
  EXPECT_EQ(newest_first[0].at, t);
  EXPECT_EQ(time_format_stamp(newest_first[2].at), "2026-05-01T09:59:58.500Z");
}

}  // namespace
}  // namespace quillory
