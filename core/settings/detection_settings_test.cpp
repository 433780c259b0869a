/*
 * Exercises loading and patching of the stored "detection" settings object against a test store.
 * The tests seed the row with raw JSON through `put`, or build it up with earlier updates, then
 * check the returned record and the exact stored text. The text is checked as well because it
 * holds things the record does not, such as unknown members and the time mark for reminders. The
 * helpers share one settings row, so within a test each step starts from what the step before it
 * left there.
 */
#include "core/settings/detection_settings.h"

#include <gtest/gtest.h>

#include "core/json/json_read.h"
#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

// Starts from the default switches, which the tests take to mean all kinds on. The index is
// dereferenced unchecked, so the names passed here must be ones `kind_switch_index` knows.
KindSwitches all_on_but(std::initializer_list<std::string_view> off) {
  KindSwitches s;
  for (auto name : off) kind_switch_set(s, *kind_switch_index(name), false);
  return s;
}

class DetectionSettingsTest : public testing_settings::SettingsStore {
 protected:
  // A failed read is recorded as a test failure and answered with the defaults, so the caller's
  // comparisons still run. The fatal ASSERT macros cannot be used here because they need a
  // function that returns void.
  DetectionSettings load() {
    auto r = store_read(store(), [](Connection& c) { return detection_settings_load(c); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : DetectionSettings{};
  }
  // Writes the text as it is, without going through `update`, so a test can store shapes a patch
  // would not write, including text that is not JSON.
  void put(const std::string& text) {
    exec("INSERT OR REPLACE INTO settings (key, json) VALUES ('detection', ?1)", {text});
  }
  Result<DetectionSettings> update(std::optional<std::string> kind, std::optional<bool> enabled,
                                   std::optional<bool> reminders = std::nullopt) {
    return detection_settings_update(store(), DetectionSettingsPatch{std::move(kind), enabled, reminders});
  }
  // Answers none when the row is missing, does not parse or lacks the member. A mark that is
  // present must be a string, because `get` throws on another type.
  std::optional<std::string> reminders_since() {
    auto text = stored("detection");
    if (!text) return std::nullopt;
    auto object = json_parse_value(*text);
    if (!object || !object->contains("remindersSince")) return std::nullopt;
    return (*object)["remindersSince"].get<std::string>();
  }
};

TEST_F(DetectionSettingsTest, LoadTakesEachMemberOnItsOwn) {
  EXPECT_EQ(load(), DetectionSettings{});
  struct Case { const char* stored; KindSwitches enabled; bool reminders; };
  // A switch must be a JSON boolean under the exact kind name: "phone":"false" leaves phone on and
  // "Code" does not reach code, while the valid "long":false beside them still counts. An
  // "enabled" or a whole value of the wrong shape reads as the defaults.
  const Case cases[] = {
      {R"({"enabled":{"link":false}})", all_on_but({"link"}), false},
      {R"({"enabled":{"todo":false,"long":"x"},"reminders":true})", all_on_but({"todo"}), true},
      {R"({"enabled":{"phone":"false","Code":false,"long":false}})", all_on_but({"long"}), false},
      {R"({"enabled":[false,false],"reminders":"true"})", {}, false},
      {R"([{"enabled":{"link":false}}])", {}, false},
      {"x", {}, false},
  };
  for (const auto& c : cases) {
    put(c.stored);
    const DetectionSettings got = load();
    EXPECT_EQ(got.enabled, c.enabled) << c.stored;
    EXPECT_EQ(got.reminders, c.reminders) << c.stored;
  }
}

TEST_F(DetectionSettingsTest, RefusesPatchesWithoutAKnownKindAndWritesNothing) {
  struct Case { std::optional<std::string> kind; std::optional<bool> enabled; };
  // Covers half a pair in both directions, names that differ in case, a name that is not a kind,
  // and the empty name, which counts as a given kind and not as an absent one.
  const Case cases[] = {
      {"long", std::nullopt}, {std::nullopt, false}, {"Phone", false}, {"Link", true}, {"date", false}, {"", true},
  };
  for (const auto& c : cases) {
    // Reminders alone would be a valid change, so the row still missing after the loop shows that
    // a bad kind refuses the whole patch and not just its own part.
    auto r = update(c.kind, c.enabled, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(r.error().detail(), "choose a detection kind");
  }
  EXPECT_EQ(stored("detection"), std::nullopt);
}

TEST_F(DetectionSettingsTest, SwitchingOneKindTouchesOnlyThatKind) {
  auto off = update("phone", false);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->enabled, all_on_but({"phone"}));
  // Just the switched kind is stored; the others stay out of the row and keep reading as on.
  EXPECT_EQ(stored("detection"), R"({"enabled":{"phone":false}})");

  ASSERT_TRUE(update("link", false));
  auto on = update("phone", true);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->enabled, all_on_but({"link"}));
  // Switching back on stores an explicit true instead of removing the member. The members come out
  // in key order, so link stands before phone although phone was written first.
  EXPECT_EQ(stored("detection"), R"({"enabled":{"link":false,"phone":true}})");
}

TEST_F(DetectionSettingsTest, RemindersSinceMarksOnlyTheSwitchFromOffToOn) {
  ASSERT_TRUE(update("phone", false));
  // Taken before the update so that the mark must fall between this time and the one read after
  // it.
  const Timestamp before = time_now_ms();
  auto on = update(std::nullopt, std::nullopt, true);
  ASSERT_TRUE(on.has_value());
  EXPECT_TRUE(on->reminders);
  const auto since = reminders_since();
  ASSERT_TRUE(since.has_value());
  auto since_time = time_parse_stamp(*since);
  ASSERT_TRUE(since_time.has_value());
  EXPECT_GE(*since_time, before);
  EXPECT_LE(*since_time, time_now_ms());
  EXPECT_EQ(stored("detection"), R"({"enabled":{"phone":false},"reminders":true,"remindersSince":")" + *since + "\"}");

  // An older mark makes a rewrite visible even within the same millisecond.
  const std::string old_mark = "2020-01-01T00:00:00.000Z";
  // Seeding reminders as already on makes the next update a change from on to on, which must leave
  // the mark alone.
  put(R"({"reminders":true,"remindersSince":")" + old_mark + "\"}");
  ASSERT_TRUE(update(std::nullopt, std::nullopt, true));
  EXPECT_EQ(reminders_since(), old_mark) << "already on: unchanged";
  auto off = update(std::nullopt, std::nullopt, false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->reminders);
  EXPECT_EQ(reminders_since(), old_mark) << "turning off keeps it";

  put(R"({"reminders":"yes","remindersSince":")" + old_mark + "\"}");
  ASSERT_TRUE(update(std::nullopt, std::nullopt, true));
  EXPECT_NE(reminders_since(), old_mark) << "a non-boolean counts as off";
}

TEST_F(DetectionSettingsTest, SaveKeepsUnknownMembersAndMendsDamagedValues) {
  // A patch with no members is valid, unlike half a kind pair, and still writes a row, here the
  // empty object.
  auto empty = update(std::nullopt, std::nullopt);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, DetectionSettings{});
  EXPECT_EQ(stored("detection"), "{}");

  put(R"({ "future": [1, {"x": null}], "enabled": {"secret": false, "image": true} })");
  ASSERT_TRUE(update(std::nullopt, std::nullopt));
  // The member "future" and the kind "secret" are unknown but survive. The text itself is written
  // anew, without the spaces and with sorted keys, so the comparison is with that form and not
  // with the seeded one.
  EXPECT_EQ(stored("detection"), R"({"enabled":{"image":true,"secret":false},"future":[1,{"x":null}]})");

  // An "enabled" that is not an object is replaced by a fresh one, while the sound "reminders"
  // beside it stays. No time mark appears, since this patch does not touch reminders.
  put(R"({"enabled":"all","reminders":true})");
  auto replaced = update("code", false);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->enabled, all_on_but({"code"}));
  EXPECT_EQ(stored("detection"), R"({"enabled":{"code":false},"reminders":true})");

  put("{not json");
  auto mended = update("todo", false);
  ASSERT_TRUE(mended.has_value()) << "a damaged row must not lock the setting";
  EXPECT_EQ(mended->enabled, all_on_but({"todo"}));
  EXPECT_EQ(stored("detection"), R"({"enabled":{"todo":false}})");
}

TEST_F(DetectionSettingsTest, DatabaseFailureRollsBackAndIsAnError) {
  // The patch that follows is valid, so the error must come from the missing table and not from
  // the check of the patch.
  exec("DROP TABLE settings");
  auto r = update("code", false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory
