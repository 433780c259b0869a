/*
 * Checks that reading a stored list drops what breaks its rules without an error, and that a push
 * keeps the list short and free of repeats. The first test runs a table of texts through the
 * reader and names the failing case; the second builds its list by pushes alone.
 */
#include "core/sync/cycle/own_write_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

using List = std::vector<std::string>;

// Nothing is escaped, so `s` must hold no quote or backslash.
std::string as_json(const std::string& s) { return "\"" + s + "\""; }

// A valid array holding "a", padded with blanks to exactly `bytes` bytes.
std::string padded_to(std::size_t bytes) { return "[\"a\"" + std::string(bytes - 5, ' ') + "]"; }

TEST(OwnWriteList, StoredTextsReadLeniently) {
  const std::string long_string = std::string(300, 'x');
  const std::string at_bound = std::string(256, 'y');
  List nine;
  std::string nine_text;
  for (int i = 1; i <= 9; ++i) {
    nine.push_back("e" + std::to_string(i));
    // The leading comma lets this text follow the overlong string in the first case.
    nine_text += "," + as_json(nine.back());
  }
  struct Case {
    const char* name;
    std::string text;
    List expected;
  };
  const Case cases[] = {
      {"a number, an overlong string and nine short ones: the last 8 short ones",
       "[7," + as_json(long_string) + nine_text + "]", List(nine.begin() + 1, nine.end())},
      {"256 bytes is kept, 257 is not, the empty string is",
       "[" + as_json(at_bound) + "," + as_json(at_bound + "y") + ",\"\",null,[\"n\"],{}]", {at_bound, ""}},
      {"the text's bound", padded_to(2'082), {"a"}},
      {"over the text's bound", padded_to(2'083), {}},
      {"not an array", R"({"a":1})", {}},
      {"not JSON", "[\"a\"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_string_list_from_text(c.text), c.expected) << c.name;
  }
}

TEST(OwnWriteList, APushKeepsTheLastEightWithoutRepeats) {
  List list;
  for (int i = 1; i <= 9; ++i) sync_own_write_push(list, "e" + std::to_string(i));
  EXPECT_EQ(list, (List{"e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"}));
  // The old e4 leaves before the new one is added, so the list stays at eight and e2 is not pushed
  // out.
  sync_own_write_push(list, "e4");
  EXPECT_EQ(list, (List{"e2", "e3", "e5", "e6", "e7", "e8", "e9", "e4"})) << "a repeat becomes the newest, once";
}

}  // namespace
}  // namespace quillory
