/*
 * Checks the JSON forms of smart stacks in both directions, on text in memory and without a store.
 * Most cases start from one fixed entry: week() is the record and entry() the matching object
 * text, with extra members spliced in before the closing brace. Lists are written and read back,
 * then given optional members that must be dropped and faults that must fail the whole list. The
 * last test covers the reader for a single record, which also takes an array.
 */
#include "core/settings/smart_stack.h"

#include <gtest/gtest.h>

#include "core/json/json_read.h"

namespace quillory {
namespace {

using smart_stacks::Stored;

// Has to be a well-formed ULID, since a stamp with any other device is dropped.
constexpr std::string_view kDevice = "01HZZZZZZZZZZZZZZZZZZZZZZZ";
// Has no braces, so that entry() can add members, and follows the writer's member order, so it
// also serves as expected output. Filter, period, sort and view all differ from the struct's
// defaults, which makes a member that was not read show up.
constexpr std::string_view kBase =
    R"("id":"smart-1","name":"Week","filter":"todo","period":"week","sort":"touched","view":"grid")";

SmartStack week() { return {"smart-1", "Week", StreamFilter::todo, SmartPeriod::week, StreamSort::touched, StackView::grid, {}}; }

// `more` must start with its own comma, as in ,"tag":"Work".
std::string entry(std::string_view more = "") { return "{" + std::string(kBase) + std::string(more) + "}"; }

TEST(SmartStackJson, WritesMembersInOrderLeavingOutAbsentTagAndStamp) {
  std::string out;
  json_write_smart_stack_list({}, out);
  EXPECT_EQ(out, "[]");

  Stored plain{week(), {}};
  // 1,700,000,000,123 milliseconds after the Unix epoch is 2023-11-14T22:13:20.123Z, the "hlc"
  // text expected below.
  Stored full{week(), Stamp{Timestamp{std::chrono::milliseconds{1'700'000'000'123}}, std::string(kDevice)}};
  full.stack.tag = "Work";
  // The writer appends, so the "[]" from the first check has to go.
  out.clear();
  json_write_smart_stack_list({plain, full}, out);
  EXPECT_EQ(out, "[" + entry() + "," + entry(R"(,"tag":"Work","stamp":{"hlc":"2023-11-14T22:13:20.123Z","device":")" +
                                                std::string(kDevice) + "\"}") + "]");

  auto back = json_parse_smart_stack_list(out);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, (std::vector<Stored>{plain, full}));
}

TEST(SmartStackJson, TagAndStampAreToleratedAndDroppedWhenBad) {
  const std::string good_stamp = R"({"hlc":"2024-01-01T00:00:00.000Z","device":")" + std::string(kDevice) + "\"}";
  struct Case {
    std::string more;
    std::optional<std::string> tag;
    bool stamped;
  };
  // Each entry must load despite its extra member. Tags are trimmed and may have up to 64
  // characters: 64 are kept, 65 give none. A stamp needs the object form with a ULID device, and
  // an otherwise good one is dropped when a 200-character extra member is added.
  const Case cases[] = {
      {R"(,"tag":null)", {}, false},
      {R"(,"tag":7)", {}, false},
      {R"(,"tag":"")", {}, false},
      {R"(,"tag":"   ")", {}, false},
      {R"(,"tag":"  Work ")", "Work", false},
      {R"(,"tag":"a\tb")", {}, false},
      {",\"tag\":\"" + std::string(65, 't') + "\"", {}, false},
      {",\"tag\":\"" + std::string(64, 't') + "\"", std::string(64, 't'), false},
      {R"(,"tag":{"deep":[1]},"color":"teal")", {}, false},
      {",\"stamp\":" + good_stamp, {}, true},
      {R"(,"stamp":"2024-01-01T00:00:00.000Z")", {}, false},
      {R"(,"stamp":{"hlc":"2024-01-01T00:00:00.000Z","device":"not-a-ulid"})", {}, false},
      {R"(,"stamp":{"hlc":"2024-01-01T00:00:00.000Z","device":")" + std::string(kDevice) + R"(","pad":")" +
           std::string(200, 'p') + "\"}",
       {}, false},
  };
  for (const auto& c : cases) {
    auto r = json_parse_smart_stack_list("[" + entry(c.more) + "]");
    ASSERT_TRUE(r.has_value()) << c.more << ": " << r.error().to_string();
    ASSERT_EQ(r->size(), 1u);
    SmartStack want = week();
    want.tag = c.tag;
    // Comparing the whole stack shows that a dropped tag or stamp leaves the required members as
    // they were.
    EXPECT_EQ((*r)[0].stack, want) << c.more;
    EXPECT_EQ((*r)[0].stamp.has_value(), c.stamped) << c.more;
  }
}

TEST(SmartStackJson, ListFailsWholeOnAnyStrictMember) {
  // Being optional does not excuse a repeated member: a second "tag" or "stamp" fails the list
  // even when both are null. The array form is refused as a list element, one bad element spoils
  // the good one before it, and a stamp nested 200 arrays deep is an error instead of being
  // dropped.
  const std::string cases[] = {
      "[" + entry(R"(,"stamp":null,"stamp":null)") + "]",
      "[" + entry(R"(,"name":"Again")") + "]",
      "[" + entry(R"(,"tag":"a","tag":"b")") + "]",
      R"([{"id":"smart-1","name":"Week","filter":"todo","period":"week","sort":"touched"}])",
      R"([{"id":"smart-1","name":"Week","filter":"todo","period":"year","sort":"touched","view":"grid"}])",
      R"([{"id":"smart-1","name":"Week","filter":"todo","period":"week","sort":2,"view":"grid"}])",
      R"([{"id":1,"name":"Week","filter":"todo","period":"week","sort":"touched","view":"grid"}])",
      R"([["smart-1","Week","todo","week","touched","grid"]])",
      "[" + entry() + ",3]",
      entry(),
      "[" + entry() + "] x",
      "[" + entry(R"(,"stamp":)" + std::string(200, '[') + std::string(200, ']')) + "]",
  };
  for (const auto& text : cases) EXPECT_FALSE(json_parse_smart_stack_list(text).has_value()) << text;

  auto enum_object = json_parse_smart_stack_list(
      R"([{"id":"s","name":"n","filter":{"all":null},"period":"month","sort":"newest","view":{"stream":null}}])");
  ASSERT_TRUE(enum_object.has_value()) << "an enum may come as {name: null}";
  EXPECT_EQ((*enum_object)[0].stack.period, SmartPeriod::month);
}

TEST(SmartStackJson, FromAGenericValue) {
  struct Case {
    const char* text;
    // None means the value must be refused.
    std::optional<SmartStack> want;
  };
  SmartStack tagged = week();
  tagged.tag = "Work";
  // The array form needs its six elements in order and may have a seventh, the tag, where null
  // means no tag; five or eight elements fail. In the object form even a stamp of 1 is ignored.
  const Case cases[] = {
      {R"(["smart-1","Week","todo","week","touched","grid"])", week()},
      {R"(["smart-1","Week","todo","week","touched","grid"," Work "])", tagged},
      {R"(["smart-1","Week","todo","week","touched","grid",null])", week()},
      {R"(["smart-1","Week","todo","week","touched","grid","Work",8])", std::nullopt},
      {R"(["smart-1","Week","todo","week","touched"])", std::nullopt},
      {R"({"id":"smart-1","name":"Week","filter":"todo","period":"week","sort":"touched","view":"grid","stamp":1})",
       week()},
      {R"("smart-1")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = json_parse_value(c.text);
    // The text itself must parse, so a refusal below can come only from the smart stack reader.
    ASSERT_TRUE(value.has_value()) << c.text;
    auto r = smart_stack_from_json_value(*value);
    if (c.want) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
      EXPECT_EQ(*r, *c.want) << c.text;
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quillory
