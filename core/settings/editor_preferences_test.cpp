/*
 * Checks how stored editor preferences are parsed, first as a pure function and then through a
 * test store that is read and patched. The parsing cases describe their result as changes to a
 * default record. The store tests seed raw JSON, send patches through the fixture's helpers and
 * compare both the answer and the exact stored text. Both are needed because the answer leaves out
 * unknown tools and members that the stored object must keep.
 */
#include "core/settings/editor_preferences.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/json/json_read.h"
#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

using Tools = std::vector<std::string>;

TEST(EditorPreferencesRead, EachMemberIsTakenOnItsOwn) {
  // The longest face that is accepted: 1,022 letters and two quotes. The row with 1,023 letters
  // comes to 1,025 bytes and must read as no font.
  const std::string long_face = "'" + std::string(1022, 'a') + "'";  // 1,024 bytes
  struct Case {
    std::string stored;
    // Edits a default record into the expected one, so an empty function means that the stored
    // text reads as plain defaults.
    std::function<void(EditorPreferences&)> expect;
  };
  // Sizes 5 and 97 sit just outside the range and 6 and 96 on its ends. The URL row uses the raw
  // string delimiter j because its text contains a parenthesis followed by a quote, which would
  // end a plain raw string. In the row after it, JSON turns the two backslashes into one, which
  // the font rule refuses.
  const Case cases[] = {
      {"{}", [](auto&) {}},
      {R"({"fontSize":5})", [](auto&) {}},
      {R"({"fontSize":97})", [](auto&) {}},
      {R"({"fontSize":6})", [](auto& p) { p.font_size = 6; }},
      {R"({"fontSize":96})", [](auto& p) { p.font_size = 96; }},
      {R"({"fontSize":14.5})", [](auto&) {}},
      {R"({"fontSize":-20,"spellCheck":false})", [](auto& p) { p.spell_check = false; }},
      {R"({"fontSize":"20","smartTypography":"no"})", [](auto&) {}},
      {R"({"fontSize":18446744073709551615})", [](auto&) {}},
      {R"({"fontFace":"'Fira Code', monospace"})", [](auto& p) { p.font_face = "'Fira Code', monospace"; }},
      {R"j({"fontFace":"x, URL(evil)"})j", [](auto&) {}},
      {R"({"fontFace":"a\\b"})", [](auto&) {}},
      {R"({"fontFace":7})", [](auto&) {}},
      {R"({"fontFace":")" + long_face + "\"}", [&](auto& p) { p.font_face = long_face; }},
      {R"({"fontFace":"')" + std::string(1023, 'a') + "'\"}", [](auto&) {}},
      {R"({"hiddenTools":["bold","sparkle","bold",3,null]})", [](auto& p) { p.hidden_tools = {"bold"}; }},
      {R"({"hiddenTools":["table","bold","undo"]})", [](auto& p) { p.hidden_tools = {"undo", "bold", "table"}; }},
      {R"({"hiddenTools":{"bold":true}})", [](auto&) {}},
  };
  for (const auto& c : cases) {
    auto value = json_parse_value(c.stored);
    ASSERT_TRUE(value.has_value()) << c.stored;
    EditorPreferences want;
    c.expect(want);
    EXPECT_EQ(editor_preferences_from_json(*value), want) << c.stored;
  }
}

class EditorPreferencesTest : public testing_settings::SettingsStore {
 protected:
  Result<EditorPreferences> update(const EditorPreferencesPatch& patch) {
    return editor_preferences_update(store(), patch);
  }
  // Sets both halves of the pair, since a patch with just one of them is refused.
  Result<EditorPreferences> tool(const std::string& name, bool visible) {
    EditorPreferencesPatch patch;
    patch.tool = name;
    patch.visible = visible;
    return update(patch);
  }
};

TEST_F(EditorPreferencesTest, NoRowReadsAsTheDefaults) {
  auto got = editor_preferences_get(store());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->font_face, "");
  EXPECT_EQ(got->font_size, 15);
  EXPECT_TRUE(got->hidden_tools.empty());
  EXPECT_TRUE(got->spell_check);
  EXPECT_TRUE(got->smart_typography);
}

TEST_F(EditorPreferencesTest, HidingAndShowingEditTheStoredArrayInPlace) {
  // Neither "sparkle" nor the object element is a known tool, yet both must stay in place. Bold is
  // stored at the end, after table, while the answer lists it first because it follows toolbar
  // order.
  put("editor", R"({"hiddenTools":["sparkle",{"x":1},"table"],"theirs":true})");
  auto hidden = tool("bold", false);
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->hidden_tools, (Tools{"bold", "table"}));
  ASSERT_TRUE(tool("bold", false).has_value());
  EXPECT_EQ(stored("editor"), R"({"hiddenTools":["sparkle",{"x":1},"table","bold"],"theirs":true})")
      << "hiding twice keeps one";

  // Two stored copies of bold must both go, or the tool would still read as hidden after being
  // shown.
  put("editor", R"({"hiddenTools":["bold","table","bold"]})");
  auto shown = tool("bold", true);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->hidden_tools, (Tools{"table"}));
  EXPECT_EQ(stored("editor"), R"({"hiddenTools":["table"]})");

  // A string is not an array, so it is dropped and a new array is started with link alone.
  put("editor", R"({"hiddenTools":"bold"})");
  ASSERT_TRUE(tool("link", false).has_value());
  EXPECT_EQ(stored("editor"), R"({"hiddenTools":["link"]})");
}

TEST_F(EditorPreferencesTest, PlainOptionsAreSetAndTheAnswerReadsBack) {
  // Smart typography is left unset, and the stored text below shows that a patch does not write
  // members it does not name.
  EditorPreferencesPatch patch;
  patch.font_face = "Inter, sans-serif";
  patch.font_size = 18;
  patch.spell_check = false;
  auto saved = update(patch);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->font_face, "Inter, sans-serif");
  EXPECT_EQ(saved->font_size, 18);
  EXPECT_FALSE(saved->spell_check);
  EXPECT_EQ(stored("editor"), R"({"fontFace":"Inter, sans-serif","fontSize":18,"spellCheck":false})");

  EditorPreferencesPatch clear;
  // Clearing stores an empty string and does not remove the member; the size and spell check saved
  // earlier stay as they were.
  clear.font_face = "";
  ASSERT_TRUE(update(clear).has_value()) << "the empty font always passes";
  EXPECT_EQ(stored("editor"), R"({"fontFace":"","fontSize":18,"spellCheck":false})");
}

TEST_F(EditorPreferencesTest, RefusedPatchesWriteNothing) {
  const std::string before = R"({"fontSize":20,"theirs":[1]})";
  put("editor", before);
  // Each case also carries a valid spell check change. If a refused patch were applied in part,
  // "spellCheck" would show up in the stored text.
  auto patch = [](auto fill) {
    EditorPreferencesPatch p;
    p.spell_check = false;
    fill(p);
    return p;
  };
  struct Case {
    const char* what;
    EditorPreferencesPatch patch;
  };
  // "Bold" fails because tool names are compared with their case, and the unsafe font because a
  // semicolon and braces are not allowed in an unquoted name.
  const Case cases[] = {
      {"tool without visible", patch([](auto& p) { p.tool = "bold"; })},
      {"visible without tool", patch([](auto& p) { p.visible = false; })},
      {"unknown tool", patch([](auto& p) { p.tool = "Bold"; p.visible = false; })},
      {"size 97", patch([](auto& p) { p.font_size = 97; })},
      {"size 5", patch([](auto& p) { p.font_size = 5; })},
      {"unsafe font", patch([](auto& p) { p.font_face = "x;}body{"; })},
      {"font of 1,025 bytes", patch([](auto& p) { p.font_face = "'" + std::string(1023, 'a') + "'"; })},
  };
  for (const auto& c : cases) {
    auto r = update(c.patch);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input) << c.what;
    EXPECT_EQ(r.error().detail(), "Choose a font, a size from 6 to 96, or a toolbar tool.") << c.what;
    EXPECT_EQ(stored("editor"), before) << c.what;
  }
  // One byte shorter than the refused font and built the same way, so it shows that the length
  // alone caused that refusal.
  EditorPreferencesPatch longest;
  longest.font_face = "'" + std::string(1022, 'a') + "'";
  auto ok = update(longest);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->font_face.size(), 1024u);
}

}  // namespace
}  // namespace quillory
