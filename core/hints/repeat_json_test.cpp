/*
 * Checks the JSON forms of a repeat rule: what the text reader accepts and refuses, the exact text
 * written back, and the generic value form in both directions. Refusals are checked by a part of
 * their message, so a change of wording in the reader shows up here.
 */
#include "core/hints/repeat_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(RepeatRecordJsonTest, TextForm) {
  auto r = json_parse_repeat(R"({"unit":"month","every":1})");
  ASSERT_TRUE(r);
  JsonWriter w;
  repeat_write_json(w, *r);
  EXPECT_EQ(w.text(), R"({"unit":"month","every":1,"weekday":null,"dayOfMonth":null})");
  auto arr = json_parse_repeat(R"(["month",1,null,15])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->dayOfMonth, 15);
  // A unit may also be an object with its name as the only key and null as the value. An `every`
  // of 0 passes, since this reader checks types and not usable bounds.
  EXPECT_EQ(json_parse_repeat(R"({"unit":{"week":null},"every":0})")->unit, RepeatUnit::week);

  struct Bad {
    const char* text;
    const char* message_part;
  };
  // 256 is one past what a std::uint8_t holds. An empty message_part is found in any message, so
  // that row only asks for a failure.
  const Bad bad[] = {
      {R"({"every":1,"weekday":"friday"})", "missing field `unit`"},
      {R"({"unit":"day"})", "missing field `every`"},
      {R"({"unit":"day","every":256})", "invalid value"},
      {R"({"unit":"day","every":-1})", "invalid value"},
      {R"({"unit":"day","every":1.5})", "invalid type"},
      {R"({"unit":"Week","every":1})", "unknown variant `Week`"},
      {R"({"unit":{"week":1},"every":1})", ""},
      {R"(["month",1,null])", "struct Repeat with 4 elements"},
  };
  for (const auto& b : bad) {
    auto res = json_parse_repeat(b.text);
    ASSERT_FALSE(res) << b.text;
    EXPECT_NE(res.error().message.find(b.message_part), std::string::npos) << b.text << " -> " << res.error().message;
  }
}

TEST(RepeatRecordJsonTest, GenericValueFormSortsItsKeys) {
  const Repeat weekly{RepeatUnit::week, 1, DayOfWeek::friday, std::nullopt};
  // nlohmann::json keeps object keys sorted by default, so the order differs from the text form.
  EXPECT_EQ(repeat_to_json_value(weekly).dump(), R"({"dayOfMonth":null,"every":1,"unit":"week","weekday":"friday"})");
  auto back = repeat_from_json_value(nlohmann::json::parse(R"({"every":3,"unit":"day","weekday":null,"dayOfMonth":null})"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->every, 3);
  EXPECT_FALSE(repeat_from_json_value(nlohmann::json("day")));
  EXPECT_FALSE(repeat_from_json_value(nlohmann::json::parse(R"(["day",1,null,null,5])")));
}

}  // namespace
}  // namespace quillory
