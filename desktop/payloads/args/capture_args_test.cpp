/*
 * Checks the optional `options` argument of capture_detect: when it counts as not given, how
 * partial records are filled from defaults, and which values are refused.
 */
#include "desktop/payloads/args/capture_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(DetectOptionsArg, OptionalWithSwitchesOnUnlessGiven) {
  for (const char* text : {R"({})", R"({"options":null})"}) {
    auto got = ipc_arg_detect_options("capture_detect", test::payload_of(text));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
  }
  auto read = [](std::string_view json) {
    return *test::read_accepted(ipc_arg_detect_options, "capture_detect", "options", json);
  };
  // The unknown switch is skipped without looking at its type, and the missing threshold becomes
  // 400.
  const auto secret_off = read(R"({"enabled":{"secret":false,"unknown":1}})");
  KindSwitches expected;
  expected.secret = false;
  EXPECT_EQ(secret_off.enabled, expected);
  EXPECT_EQ(secret_off.long_threshold, 400u);

  const auto todo_off = read(R"({"enabled":[true,false],"longThreshold":18446744073709551615})");
  expected = KindSwitches{};
  expected.todo = false;
  EXPECT_EQ(todo_off.enabled, expected);
  EXPECT_EQ(todo_off.long_threshold, 18446744073709551615ull);

  // Null means "not given" only for the whole argument; inside the record it is refused.
  const Rejection cases[] = {
      {R"({"enabled":null})", "invalid type: null, expected struct KindSwitches"},
      {R"({"enabled":{"code":null}})", "invalid type: null, expected a boolean"},
      {R"({"longThreshold":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"longThreshold":null})", "invalid type: null, expected u64"},
      {"7", "invalid type: integer `7`, expected struct DetectOptions"},
  };
  test::expect_rejections(ipc_arg_detect_options, "capture_detect", "options", cases);
}

}  // namespace
}  // namespace quillory
