#include "core/detection/hints_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

constexpr const char* kDefaultHints =
    R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})";

TEST(HintsJsonTest, DefaultWritesExactlyAndReadsBack) {
  EXPECT_EQ(hints_to_json(Hints{}), kDefaultHints);
  for (const char* text : {kDefaultHints, "{}", "[]", R"({"codeBlock":null,"due":null})", R"({"kinds":[1,2,3]})"}) {
    auto h = json_parse_hints(text);
    ASSERT_TRUE(h) << text << ": " << h.error().to_string();
    EXPECT_EQ(*h, Hints{}) << text;
  }
}

TEST(HintsJsonTest, FullRecordRoundTripsInOrder) {
  Hints h;
  h.tracking = {{Carrier::fedEx, {0, 12}}, {Carrier::usps, {20, 42}}};
  h.emails = {{1, 2}};
  h.codeBlock = Span{0, 9};
  h.urls = {{6, 25}, {30, 40}};
  h.due = DueHint{{3, 9}, Timestamp{std::chrono::milliseconds{1709288430456}},
                  Repeat{RepeatUnit::week, 2, DayOfWeek::monday, std::nullopt}};
  const std::string text = hints_to_json(h);
  EXPECT_NE(text.find(R"("due":{"span":{"start":3,"end":9},"at":"2024-03-01T10:20:30.456Z","repeat":{"unit":"week")"),
            std::string::npos)
      << text;
  auto back = json_parse_hints(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);
}

TEST(HintsJsonTest, ReaderAcceptsArrayFormsAndRefusesBadShapes) {
  auto a = json_parse_hints(R"({"urls":[[6,25]],"tracking":[{"carrier":"fedEx","span":[0,12]},{"carrier":{"usps":null},"span":[1,2]}]})");
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(a->urls, (std::vector<Span>{{6, 25}}));
  EXPECT_EQ(a->tracking[1].carrier, Carrier::usps);
  auto two = json_parse_hints(R"([[],[{"start":1,"end":2}]])");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->emails.size(), 1u);

  struct Bad {
    const char* text;
    const char* message_part;
  };
  const Bad bad[] = {
      {R"({"emails":null})", "invalid type: null"},
      {R"({"urls":[],"urls":[]})", "duplicate field `urls`"},
      {R"({"urls":[{"end":3}]})", "missing field `start`"},
      {R"({"urls":[{"start":-1,"end":3}]})", "invalid value"},
      {R"({"urls":[{"start":0,"end":4294967296}]})", "invalid value"},
      {R"({"urls":[[1]]})", "struct Span with 2 elements"},
      {R"({"tracking":[{"span":{"start":0,"end":18}}]})", "missing field `carrier`"},
      {R"({"tracking":[{"carrier":"UPS","span":[0,1]}]})", "unknown variant `UPS`"},
      {R"({"due":[[0,1],"2024-03-01T10:20:30Z"]})", "struct DueHint with 3 elements"},
      {R"([[],[],[],[],null,null,[],[],[],[],null,null,1])", "trailing characters"},
      {R"("x")", "struct Hints"},
  };
  for (const auto& b : bad) {
    auto r = json_parse_hints(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().message.find(b.message_part), std::string::npos) << b.text << " -> " << r.error().message;
  }
  auto due = json_parse_hints(R"({"due":{"span":[0,1],"at":"2024-03-01T10:20:30Z"}})");
  ASSERT_TRUE(due);
  EXPECT_FALSE(due->due->repeat);
}

}  // namespace
}  // namespace quillory
