/*
 * Exercises the shelf list reader on JSON text and the switch against a test store. List tests
 * build their text from shelf_entry and list, so a case spells out only the member it breaks, and
 * refusal turns the reader's answer into a sentence to compare. Because those sentences are
 * compared word for word, a change of wording or of a limit in the reader has to be made here too.
 * The switch tests put raw values under the settings key and check both the answer and the text
 * left in the store.
 */
#include "core/settings/theme_shelf.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

// A well-formed digest, already in lower case, so entries that use it pass the last check
// unchanged.
const std::string kDigest(64, 'a');

// One entry's JSON; each member's JSON text can be replaced, and `extra`
// adds members after the six.
struct E {
  // Unlike the other members, which hold complete JSON text with their own quotes, `id` is bare
  // text that shelf_entry puts between quotes. Bad types can therefore be given for the others, as
  // in bytes "-1" or built_in "\"true\"", but not for the id.
  std::string id = "";
  std::string name = "\"Name\"";
  std::string feel = "\"calm\"";
  std::string built_in = "false";
  std::string bytes = "10";
  std::string sha256 = "\"" + kDigest + "\"";
  std::string extra = "";
};
std::string shelf_entry(const E& e) {
  return R"({"id":")" + e.id + R"(","name":)" + e.name + R"(,"feel":)" + e.feel + R"(,"builtIn":)" + e.built_in +
         R"(,"bytes":)" + e.bytes + R"(,"sha256":)" + e.sha256 + e.extra + "}";
}
std::string shelf_entry(const std::string& id) { return shelf_entry(E{.id = id}); }
std::string list(const std::vector<std::string>& entries, const std::string& format = "1") {
  std::string out = R"({"format":)" + format + R"(,"themes":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}";
}
// An empty string means the list was accepted, since each refusal sentence has text.
std::string refusal(const std::string& text) {
  auto r = theme_shelf_list_read(text);
  return r ? "" : r.error();
}

TEST(ThemeShelfList, ReadsAUsableListInFileOrder) {
  const std::string upper(64, 'F');
  // One list gathers the liberties the reader allows: white space around it, unknown members at
  // both levels, "themes" ahead of "format", and a second entry written as an array in field
  // order.
  const std::string text = R"( {"extra":{"x":[1,2]},"themes":[)" + shelf_entry(E{.id = "zine", .extra = R"(,"more":{"a":[null]})"}) + "," +
                           R"(["my-theme","Mine","",true,34603008,")" + upper + R"("]],"format":1} )";
  auto r = theme_shelf_list_read(text);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].id, "zine");
  // The size is the largest one allowed, which shows that the limit is inclusive, and the digest
  // given as 64 F's comes back in lower case.
  EXPECT_EQ((*r)[1], (theme_shelf::Entry{"my-theme", "Mine", "", true, 34603008, std::string(64, 'f')}));
  // A shelf without themes is a valid list, not a refusal.
  EXPECT_TRUE(theme_shelf_list_read(list({}))->empty());
}

TEST(ThemeShelfList, RefusesTheWholeListWithTheFirstBrokenRule) {
  const std::string notJson = "the list is not the shelf's JSON";
  struct Case {
    std::string text;
    std::string sentence;
  };
  const Case cases[] = {
      {"", notJson},
      {"{", notJson},
      {list({}) + "x", notJson},
      {R"({"format":"1","themes":[]})", notJson},
      {R"({"format":1,"themes":null})", notJson},
      {R"({"format":1})", notJson},
      {R"({"format":1,"format":1,"themes":[]})", notJson},
      {list({R"({"id":"a","name":"A","builtIn":false,"bytes":1,"sha256":")" + kDigest + "\"}"}), notJson},
      {list({shelf_entry(E{.id = "a", .bytes = "-1"})}), notJson},
      {list({shelf_entry(E{.id = "a", .bytes = "1.5"})}), notJson},
      {list({shelf_entry(E{.id = "a", .built_in = "1"})}), notJson},
      {list({shelf_entry(E{.id = "a", .built_in = "\"true\""})}), notJson},
      {list({shelf_entry(E{.id = "a", .extra = R"(,"name":"Again")"})}), notJson},
      {list({}, "2"), "the list is in a format this version cannot read"},
      {list({shelf_entry("a"), shelf_entry("Bad")}), "theme 2's id is not a theme id"},
      {list({shelf_entry("a"), shelf_entry("b"), shelf_entry("a")}), "theme 3's id is listed twice"},
      {list({shelf_entry(E{.id = "a", .name = "\"   \""})}), "theme 1's name is not at most 80 characters of text"},
      {list({shelf_entry(E{.id = "a", .name = "\"" + std::string(81, 'n') + "\""})}),
       "theme 1's name is not at most 80 characters of text"},
      {list({shelf_entry(E{.id = "a", .name = R"("a\u0007b")"})}), "theme 1's name is not at most 80 characters of text"},
      {list({shelf_entry(E{.id = "a", .name = R"("a\u0085b")"})}), "theme 1's name is not at most 80 characters of text"},
      {list({shelf_entry(E{.id = "a", .feel = "\"" + std::string(301, 'f') + "\""})}),
       "theme 1's line is not at most 300 characters of text"},
      {list({shelf_entry(E{.id = "a", .feel = R"("a\rb")"})}), "theme 1's line is not at most 300 characters of text"},
      {list({shelf_entry(E{.id = "a", .bytes = "0"})}), "theme 1's size is not one a theme ZIP can have"},
      {list({shelf_entry(E{.id = "a", .bytes = "34603009"})}), "theme 1's size is not one a theme ZIP can have"},
      {list({shelf_entry(E{.id = "a", .sha256 = "\"" + std::string(63, 'a') + "\""})}),
       "theme 1's SHA-256 is not 64 hex digits"},
      {list({shelf_entry(E{.id = "a", .sha256 = "\"" + std::string(65, 'a') + "\""})}),
       "theme 1's SHA-256 is not 64 hex digits"},
      {list({shelf_entry(E{.id = "a", .sha256 = "\"" + std::string(63, 'a') + "g\""})}),
       "theme 1's SHA-256 is not 64 hex digits"},
  };
  // The text is cut to 200 characters to keep failure messages readable.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.sentence) << c.text.substr(0, 200);

  // Names and lines count characters, not bytes; tab and line feed are text.
  std::string accented;
  // Two bytes of UTF-8 for one character: the name is 160 bytes long but exactly 80 characters, so
  // a byte count would refuse it.
  for (int i = 0; i < 80; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(refusal(list({shelf_entry(E{.id = "a", .name = "\"" + accented + "\""})})), "");
  // The line of blanks passes because only the name has to hold something besides white space.
  EXPECT_EQ(refusal(list({shelf_entry(E{.id = "a", .name = R"("Two\tlines\nhere")", .feel = "\"   \""})})), "");
}

TEST(ThemeShelfList, SizeAndCountLimits) {
  std::string exact = list({shelf_entry("a")});
  // Trailing spaces are legal JSON white space, so the list grows to exactly the limit without
  // changing its meaning. One more space then fails on size alone.
  exact += std::string(262'144 - exact.size(), ' ');
  EXPECT_EQ(refusal(exact), "");
  EXPECT_EQ(refusal(exact + " "), "the list is over 256 KB");

  std::vector<std::string> entries;
  // The ids t0 to t256 are all different, so nothing but the count is wrong. Dropping the last
  // leaves 256, the most allowed.
  for (int i = 0; i < 257; ++i) entries.push_back(shelf_entry("t" + std::to_string(i)));
  EXPECT_EQ(refusal(list(entries)), "the list has more than 256 themes");
  entries.pop_back();
  EXPECT_EQ(refusal(list(entries)), "");
}

class ThemeShelfSwitchTest : public testing_settings::SettingsStore {
 protected:
  bool enabled() {
    auto r = store_read_theme_shelf_enabled(store());
    EXPECT_TRUE(r.has_value());
    // A failed read has already been reported by the line above; testing `r` first avoids reading
    // a value that is not there.
    return r && *r;
  }
};

TEST_F(ThemeShelfSwitchTest, OnUnlessStoredAsTheBooleanFalse) {
  // Nothing has been stored yet, so this is the default.
  EXPECT_TRUE(enabled());
  put("themeShelf", R"({"enabled":false})");
  EXPECT_FALSE(enabled());
  // Neither the string "false" nor, further down, a bare false in place of the object counts as
  // switching off.
  put("themeShelf", R"({"enabled":"false"})");
  EXPECT_TRUE(enabled());
  put("themeShelf", "false");
  EXPECT_TRUE(enabled());

  // The extra "mirror" member has to survive both writes. The last check compares text, so it also
  // pins the order of the members.
  put("themeShelf", R"({"mirror":"x","enabled":true})");
  auto off = store_write_theme_shelf_enabled(store(), false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(*off);
  auto on = store_write_theme_shelf_enabled(store(), true);
  ASSERT_TRUE(on.has_value());
  EXPECT_TRUE(*on);
  EXPECT_EQ(stored("themeShelf"), R"({"enabled":true,"mirror":"x"})");
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

TEST(ThemeShelfList, ArrayFormsUnknownMembersAndDeepNesting) {
  const std::string digest(64, 'A');
  // The outer object may be an array as well, read as format and then themes.
  auto read = theme_shelf_list_read(R"([1,[["ocean","Ocean","",true,5,")" + digest + R"("]]])");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].sha256, std::string(64, 'a'));
  EXPECT_TRUE((*read)[0].built_in);

  auto extra = theme_shelf_list_read(R"({"author":{"deep":[1,2]},"format":1,"themes":[]})");
  ASSERT_TRUE(extra);
  EXPECT_TRUE(extra->empty());

  // An array must match the field count exactly: one element is too few and three are too many.
  EXPECT_FALSE(theme_shelf_list_read(R"([1])"));
  EXPECT_FALSE(theme_shelf_list_read(R"([1,[],2])"));
  // The nesting sits in a member the reader would otherwise ignore, which shows that depth alone
  // makes a list unreadable, and that it ends in an ordinary refusal.
  std::string deep = R"({"format":1,"themes":[],"x":)" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
  auto nested = theme_shelf_list_read(deep);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "the list is not the shelf's JSON");
}

}  // namespace
}  // namespace quillory
