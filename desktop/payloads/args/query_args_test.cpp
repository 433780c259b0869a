/*
 * Checks the readers of the stream query, the search query, the detection options and the
 * appearance patch through their argument functions. Accepted JSON is compared with core structs,
 * so the defaults of those structs are part of what is tested. Refused JSON is paired with the
 * exact message, which makes the wording and the names of the records part of the contract too.
 */
#include "desktop/payloads/args/query_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(QueryArgs, EveryMemberHasADefault) {
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", "{}"), StreamQuery{});
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"({"tag":null})"), StreamQuery{});
  // A single key must not disturb its neighbours: the stack id stays empty, the filter stays `all`
  // and the tag stays absent.
  const auto sorted = test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"({"sort":"kind"})");
  EXPECT_EQ(sorted, (StreamQuery{"", StreamFilter::all, StreamSort::kind, std::nullopt}));
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"(["s1","pinned","oldest","work"])"),
            (StreamQuery{"s1", StreamFilter::pinned, StreamSort::oldest, "work"}));

  // 50 is the limit a SearchQuery has when none is given. Both the object, whose `page` is no
  // member and is skipped, and the one-value array must arrive at it.
  const SearchQuery milk{"milk", 50};
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search", "query", R"({"text":"milk","page":2})"), milk);
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search_vault", "query", R"(["milk"])"), milk);
  // 4294967295 is 2^32 - 1, the largest value a u32 holds; one more is refused in the next test.
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search", "query", R"({"limit":4294967295})").limit,
            4294967295u);
}

TEST(QueryArgs, Refusals) {
  // Having a default covers a missing key, not null: stackId and filter refuse null, while tag,
  // being optional, takes it. The last row has five values for four members.
  const Rejection stream[] = {
      {R"({"stackId":null})", "invalid type: null, expected a string"},
      {R"({"filter":null})", "invalid type: null, expected string or map"},
      {"null", "invalid type: null, expected struct StreamQuery"},
      {R"(["s1","all","newest",null,1])", "invalid length 5, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_stream_query, "stream_index", "query", stream);

  // Integers outside the u32 range are reported as an invalid value, a fraction or null as an
  // invalid type. A bare string is not taken as the search text.
  const Rejection search[] = {
      {R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"limit":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"limit":null})", "invalid type: null, expected u32"},
      {R"(["milk",10,3])", "invalid length 3, expected fewer elements in array"},
      {"\"milk\"", "invalid type: string \"milk\", expected struct SearchQuery"},
  };
  test::expect_rejections(ipc_arg_search_query, "search", "query", search);
}

TEST(DetectOptionsArg, OptionalWithSwitchesOnUnlessGiven) {
  // These texts are whole payloads, not the value under `options`, since the first case is about
  // the key being absent. Both must succeed and yield an empty optional, hence the two separate
  // checks.
  for (const char* text : {R"({})", R"({"options":null})"}) {
    auto got = ipc_arg_detect_options("capture_detect", test::payload_of(text));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
  }
  // Unwraps the optional, so it may be called only with JSON that yields options, never with null.
  // The lambda returns by value, so the result outlives the temporary it is taken from.
  auto read = [](std::string_view json) {
    return *test::read_accepted(ipc_arg_detect_options, "capture_detect", "options", json);
  };
  // The value 1 of the unknown switch is no boolean, yet it does no harm because the key is
  // skipped before its kind matters. The switches not named and the threshold of 400 keep their
  // defaults.
  const auto secret_off = read(R"({"enabled":{"secret":false,"unknown":1}})");
  KindSwitches expected;
  expected.secret = false;
  EXPECT_EQ(secret_off.enabled, expected);
  EXPECT_EQ(secret_off.long_threshold, 400u);

  const auto todo_off = read(R"({"enabled":[true,false],"longThreshold":18446744073709551615})");
  // Starts again from the defaults so that the secret switch turned off above does not carry over.
  expected = KindSwitches{};
  expected.todo = false;
  EXPECT_EQ(todo_off.enabled, expected);
  EXPECT_EQ(todo_off.long_threshold, 18446744073709551615ull);

  const Rejection cases[] = {
      {R"({"enabled":null})", "invalid type: null, expected struct KindSwitches"},
      {R"({"enabled":{"code":null}})", "invalid type: null, expected a boolean"},
      {R"({"longThreshold":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"longThreshold":null})", "invalid type: null, expected u64"},
      {"7", "invalid type: integer `7`, expected struct DetectOptions"},
  };
  test::expect_rejections(ipc_arg_detect_options, "capture_detect", "options", cases);
}

TEST(AppearanceSettingsPatchArg, DefaultPaperHasThreeOutcomes) {
  auto read = [](std::string_view json) {
    return test::read_accepted(ipc_arg_appearance_settings_patch, "set_appearance_settings", "patch", json);
  };
  // Missing and null both give the untouched patch; clearing and setting need an object with `op`,
  // so that null never empties the setting.
  EXPECT_EQ(read("{}"), AppearanceSettingsPatch{});
  EXPECT_EQ(read(R"({"defaultPaper":null})"), AppearanceSettingsPatch{});
  EXPECT_EQ(read(R"({"defaultPaper":{"op":"clear"}})").default_paper, Patch<PaperColor>::clear());
  EXPECT_EQ(read(R"({"defaultPaper":{"op":"set","value":"teal"}})").default_paper,
            Patch<PaperColor>::set(PaperColor::teal));
  // Five of six values: defaultPaper comes last and may be left off.
  const auto all = read(R"(["forest","dark",true,"compact",false])");
  EXPECT_EQ(all.theme, "forest");
  EXPECT_EQ(all.mode, ThemeMode::dark);
  EXPECT_EQ(all.theme_per_stack, true);
  EXPECT_EQ(all.density, Density::compact);
  EXPECT_EQ(all.motion, false);

  // Variant names are matched with their case, so `Dark` is not `dark`. A bare "teal" is refused
  // because a paper has to come wrapped as a set operation.
  const Rejection cases[] = {
      {R"({"mode":"Dark"})", "unknown variant `Dark`, expected one of `light`, `dark`, `system`"},
      {R"({"density":"cosy"})", "unknown variant `cosy`, expected `comfortable` or `compact`"},
      {R"({"defaultPaper":"teal"})", "invalid type: string \"teal\", expected adjacently tagged enum Patch"},
      {"null", "invalid type: null, expected struct AppearanceSettingsPatch"},
  };
  test::expect_rejections(ipc_arg_appearance_settings_patch, "set_appearance_settings", "patch", cases);
}

}  // namespace
}  // namespace quillory
