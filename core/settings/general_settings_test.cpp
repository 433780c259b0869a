/*
 * Exercises reading and patching of the "general" settings row against a store. The tests put raw
 * JSON under the key, then read it with general_settings_get or change it with
 * general_settings_set, and compare the decoded record or the exact stored text. Reading is
 * lenient member by member, while a patch with one bad value is refused as a whole. The last test
 * reads a single flag through a connection callback instead of the whole record.
 */
#include "core/settings/general_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/store/settings_table.h"
#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

// Adds the two calls under test to the store fixture; put, exec, stored and add_stack used below
// are inherited from it.
class GeneralSettingsTest : public testing_settings::SettingsStore {
 protected:
  GeneralSettings get() {
    auto r = general_settings_get(store());
    EXPECT_TRUE(r.has_value()) << r.error().display();
    // After a failed read the test carries on with a default record, so the failure noted above is
    // not followed by access to an absent value.
    return r ? *r : GeneralSettings{};
  }
  Result<GeneralSettings> set(const GeneralSettingsPatch& patch) { return general_settings_set(store(), patch); }
};

TEST_F(GeneralSettingsTest, NoRowReadsAsTheDefaults) {
  const GeneralSettings got = get();
  EXPECT_EQ(got, general_settings_default());
  // The literals pin the defaults themselves: the comparison above would still hold if the reader
  // and general_settings_default() changed together.
  EXPECT_EQ(got.pop_hotkey, "Ctrl+Shift+P");
  EXPECT_EQ(got.paste_hotkey, std::nullopt);
  EXPECT_TRUE(got.close_to_tray);
  EXPECT_EQ(got.kind_label, KindLabel::top_left);
  EXPECT_EQ(got.edit_click, EditClick::double_);
  EXPECT_EQ(got.trash_retention, TrashRetention::days30);
}

TEST_F(GeneralSettingsTest, EachDamagedMemberFallsBackAlone) {
  struct Case {
    // Raw text of the row, which need not be valid JSON.
    const char* stored;
    // Edits a default record, so a case names only the members that should differ from the
    // defaults.
    std::function<void(GeneralSettings&)> expect;
  };
  // A hotkey that is present but unusable reads as none, not as the default: with popHotkey 42 the
  // result has no pop hotkey, while pasteHotkey beside it is still trimmed and kept. Enum names
  // are case-sensitive, so "Single" falls back, and the object form needs exactly one member whose
  // value is null.
  const Case cases[] = {
      {R"({"popHotkey":null})", [](auto& s) { s.pop_hotkey.reset(); }},
      {R"({"popHotkey":"  Ctrl+Alt+N  "})", [](auto& s) { s.pop_hotkey = "Ctrl+Alt+N"; }},
      {R"({"popHotkey":"Ctrl+\u00e9"})", [](auto& s) { s.pop_hotkey.reset(); }},
      {R"({"popHotkey":"Ctrl\tP"})", [](auto& s) { s.pop_hotkey.reset(); }},
      {R"({"popHotkey":42,"pasteHotkey":" Ctrl+Shift+V"})",
       [](auto& s) { s.pop_hotkey.reset(); s.paste_hotkey = "Ctrl+Shift+V"; }},
      {R"({"closeToTray":"false","launchAtLogin":true})", [](auto& s) { s.launch_at_login = true; }},
      {R"({"claudeConnection":"true"})", [](auto&) {}},
      {R"({"claudeConnection":1})", [](auto&) {}},
      {R"({"claudeConnection":true})", [](auto& s) { s.claude_connection = true; }},
      {R"({"trashRetention":"days31","notices":"minute1"})", [](auto& s) { s.notices = NoticeTime::minute1; }},
      {R"({"kindLabel":"off"})", [](auto& s) { s.kind_label = KindLabel::off; }},
      {R"({"kindLabel":{"off":null}})", [](auto& s) { s.kind_label = KindLabel::off; }},
      {R"({"kindLabel":5,"editClick":"Single","dateFormat":"short"})",
       [](auto& s) { s.date_format = NoteDateFormat::short_; }},
      {R"({"kindLabel":{"off":null,"topLeft":null},"editClick":{"single":1}})", [](auto&) {}},
      {R"(["closeToTray",false])", [](auto&) {}},
      {"n", [](auto&) {}},
  };
  for (const auto& c : cases) {
    put("general", c.stored);
    GeneralSettings want;
    c.expect(want);
    // Whole records are compared, so a bad member that disturbed a neighbouring field would fail
    // here too.
    EXPECT_EQ(get(), want) << c.stored;
  }
}

TEST_F(GeneralSettingsTest, AValueThatIsNotTextReadsAsTheDefaults) {
  // SQLite keeps a blob literal as a BLOB even in a text column, so the value has the wrong
  // storage class whatever its bytes hold.
  exec("INSERT OR REPLACE INTO settings (key, json) VALUES ('general', x'7b7d')");
  EXPECT_EQ(get(), GeneralSettings{});
  GeneralSettingsPatch patch;
  patch.enter_pops = true;
  ASSERT_TRUE(set(patch).has_value()) << "a damaged row must not lock the setting";
  // The unreadable value counts as an empty object in the merge, which leaves the patched member
  // alone in the row.
  EXPECT_EQ(stored("general"), R"({"enterPops":true})");
}

TEST_F(GeneralSettingsTest, PatchesFromTwoThreadsKeepEachOthersFields) {
  // Each thread patches its own field ten times. Reading, merging and writing must be one step, or
  // a thread could write back a stale copy of the other's field.
  auto run = [&](auto fill) {
    for (int i = 0; i < 10; ++i) {
      GeneralSettingsPatch p;
      fill(p, i);
      EXPECT_TRUE(set(p).has_value());
    }
  };
  std::thread a([&] { run([](GeneralSettingsPatch& p, int i) { p.launch_at_login = i % 2 == 1; }); });
  std::thread b([&] { run([](GeneralSettingsPatch& p, int i) { p.enter_pops = i % 2 == 1; }); });
  a.join();
  b.join();
  const GeneralSettings got = get();
  // The last pass has i = 9, and 9 % 2 == 1, so each thread's final write is true. A false here
  // means that write was lost to the other thread.
  EXPECT_TRUE(got.launch_at_login);
  EXPECT_TRUE(got.enter_pops);
}

TEST_F(GeneralSettingsTest, CurrentStackReadsOnlyWhileTheStackIsActive) {
  add_stack("S1");
  // An archived stack and an id with no stack at all must both read as none, so the two are stored
  // in turn below.
  add_stack("S2", /*archived=*/true);
  put("general", R"({"currentStack":"S1"})");
  EXPECT_EQ(get().current_stack, "S1");
  put("general", R"({"currentStack":"S2"})");
  EXPECT_EQ(get().current_stack, std::nullopt);
  EXPECT_EQ(stored("general"), R"({"currentStack":"S2"})") << "the read leaves the member alone";
  put("general", R"({"currentStack":"nope"})");
  EXPECT_EQ(get().current_stack, std::nullopt);
}

TEST_F(GeneralSettingsTest, PatchKeepsUnknownMembersAndWritesSortedCompactJson) {
  // Spaced and unsorted on purpose, with two unknown members, one of them nested, so that the
  // merge and the rewriting can both be seen.
  put("general", R"({ "zeta": [1, {"b": 2, "a": null}], "notices": "manual", "Alpha": true, "popHotkey": "Ctrl+Q" })");
  GeneralSettingsPatch patch;
  patch.notices = NoticeTime::minutes5;
  auto saved = set(patch);
  ASSERT_TRUE(saved.has_value()) << saved.error().display();
  EXPECT_EQ(saved->notices, NoticeTime::minutes5);
  EXPECT_EQ(saved->pop_hotkey, "Ctrl+Q");
  // Members are sorted at every depth, so {"b":2,"a":null} comes back as {"a":null,"b":2}, while
  // the array keeps its element order.
  EXPECT_EQ(stored("general"),
            R"({"Alpha":true,"notices":"minutes5","popHotkey":"Ctrl+Q","zeta":[1,{"a":null,"b":2}]})");

  // A second patch of another field keeps the first one.
  GeneralSettingsPatch second;
  second.kind_label = KindLabel::bottom_right;
  second.close_to_tray = false;
  ASSERT_TRUE(set(second).has_value());
  const GeneralSettings got = get();
  EXPECT_EQ(got.notices, NoticeTime::minutes5);
  EXPECT_EQ(got.kind_label, KindLabel::bottom_right);
  EXPECT_FALSE(got.close_to_tray);
}

TEST_F(GeneralSettingsTest, ClearedOptionalsAreStoredAsNull) {
  add_stack("S1");
  GeneralSettingsPatch patch;
  patch.current_stack = Patch<std::string>::set("S1");
  // The spaces around the hotkey are trimmed before it is stored, not just when it is read.
  patch.paste_hotkey = Patch<std::string>::set(" Ctrl+Shift+V ");
  ASSERT_TRUE(set(patch).has_value());
  EXPECT_EQ(stored("general"), R"({"currentStack":"S1","pasteHotkey":"Ctrl+Shift+V"})");

  GeneralSettingsPatch clear;
  // Clearing has to write null rather than remove the member, because a missing popHotkey reads as
  // the default "Ctrl+Shift+P".
  clear.pop_hotkey = Patch<std::string>::clear();
  clear.current_stack = Patch<std::string>::clear();
  auto saved = set(clear);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->pop_hotkey, std::nullopt) << "cleared means no shortcut, not the default";
  EXPECT_EQ(saved->current_stack, std::nullopt);
  EXPECT_EQ(stored("general"), R"({"currentStack":null,"pasteHotkey":"Ctrl+Shift+V","popHotkey":null})");
}

TEST_F(GeneralSettingsTest, RefusedPatchesWriteNothing) {
  add_stack("S2", /*archived=*/true);
  // The stored notices value differs from the one each refused patch carries, so a partial write
  // would change this text.
  const std::string before = R"({"future":1,"notices":"manual"})";
  put("general", before);
  const std::string sentence = "a hotkey is 1 to 64 printable ASCII characters";
  struct Case {
    const char* what;
    GeneralSettingsPatch patch;
    ErrorCode code;
  };
  auto with = [](auto fill) {
    GeneralSettingsPatch p;
    p.notices = NoticeTime::minute1;  // a valid change riding along must not be written either
    fill(p);
    return p;
  };
  // The hotkey cases break the length or character rule; the stack cases are well formed but name
  // a stack that is archived or absent, hence the different error code.
  const Case cases[] = {
      {"65 characters", with([](auto& p) { p.pop_hotkey = Patch<std::string>::set(std::string(65, 'K')); }),
       ErrorCode::invalid_input},
      {"only spaces", with([](auto& p) { p.pop_hotkey = Patch<std::string>::set("   "); }), ErrorCode::invalid_input},
      {"a tab inside", with([](auto& p) { p.paste_hotkey = Patch<std::string>::set("Ctrl\tV"); }),
       ErrorCode::invalid_input},
      {"an accented letter", with([](auto& p) { p.paste_hotkey = Patch<std::string>::set("Ctrl+\xc3\xa9"); }),
       ErrorCode::invalid_input},
      {"an archived stack", with([](auto& p) { p.current_stack = Patch<std::string>::set("S2"); }),
       ErrorCode::not_found},
      {"a missing stack", with([](auto& p) { p.current_stack = Patch<std::string>::set("S9"); }),
       ErrorCode::not_found},
  };
  for (const auto& c : cases) {
    auto r = set(c.patch);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), c.code) << c.what;
    if (c.code == ErrorCode::invalid_input) {
      EXPECT_EQ(r.error().detail(), sentence) << c.what;
    }
    EXPECT_EQ(stored("general"), before) << c.what;
  }

  // 64 characters is the longest hotkey accepted; together with the refused 65 above it fixes the
  // limit on both sides.
  GeneralSettingsPatch longest;
  longest.pop_hotkey = Patch<std::string>::set(std::string(64, 'K'));
  auto ok = set(longest);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->pop_hotkey, std::string(64, 'K'));
}

TEST_F(GeneralSettingsTest, ClaudeConnectionIsOnOnlyForTheJsonTrue) {
  auto enabled = [&] {
    auto r = store_read(store(), [](Connection& c) { return claude_connection_enabled(c); });
    EXPECT_TRUE(r.has_value());
    // Both parts are needed: r says only that the read worked, *r is the flag itself.
    return r && *r;
  };
  EXPECT_FALSE(enabled());
  // The text "true" is not the JSON boolean, so the connection stays off.
  put("general", R"({"claudeConnection":"true"})");
  EXPECT_FALSE(enabled());
  GeneralSettingsPatch patch;
  patch.claude_connection = true;
  ASSERT_TRUE(set(patch).has_value());
  EXPECT_TRUE(enabled());
}

}  // namespace
}  // namespace quillory
