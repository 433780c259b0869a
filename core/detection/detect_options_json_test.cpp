/*
 * Checks which JSON forms of the switches and the detection options are accepted, what they yield
 * and how refusals are worded. The tables pair a JSON text with the expected value, where no value
 * means a refusal. Switch cases run twice, from text and from an already parsed value, because
 * both routes must agree.
 */
#include "core/detection/detect_options_json.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

// The names are dereferenced unchecked, so each must be spelled exactly as in kKindSwitchNames.
KindSwitches all_on_but(std::initializer_list<std::string_view> off) {
  KindSwitches s;
  for (auto name : off) kind_switch_set(s, *kind_switch_index(name), false);
  return s;
}

TEST(KindSwitchesJson, ReadsObjectAndArrayForms) {
  // `text_only`: a generic value cannot hold a repeated key, so only text sees it.
  struct Case { const char* text; std::optional<KindSwitches> want; bool text_only = false; };
  // "image" and "Link" are unknown names, the second because of its capital, so that case turns
  // off only "long". Arrays go by position: the ninth flag is "long", and a tenth is refused.
  const Case cases[] = {
      {"{}", KindSwitches{}},
      {R"({"code":false})", all_on_but({"code"})},
      {R"({"long":false,"image":false,"Link":false})", all_on_but({"long"})},
      {R"({"code":false,"code":true})", std::nullopt, true},
      {R"({"link":null})", std::nullopt},
      {R"({"link":"no"})", std::nullopt},
      {R"({"link":0})", std::nullopt},
      {"[false,true]", all_on_but({"code"})},
      {"[true,true,true,true,true,true,true,true,false]", all_on_but({"long"})},
      {"[true,true,true,true,true,true,true,true,true,true]", std::nullopt},
      {"[1]", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    auto from_text = json_parse<KindSwitches>(c.text);
    EXPECT_EQ(from_text.has_value(), c.want.has_value()) << c.text;
    // The values are compared only when both exist; a mismatch in presence has already been
    // reported above.
    if (from_text && c.want) { EXPECT_EQ(*from_text, *c.want) << c.text; }

    if (c.text_only) continue;
    auto from_value = kind_switches_from_json_value(nlohmann::json::parse(c.text));
    EXPECT_EQ(from_value.has_value(), c.want.has_value()) << c.text;
    if (from_value && c.want) { EXPECT_EQ(*from_value, *c.want) << c.text; }
  }
}

TEST(KindSwitchesJson, RefusalsNameWhatWasExpected) {
  auto duplicate = json_parse<KindSwitches>(R"({"code":false,"code":true})");
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_NE(duplicate.error().message.find("duplicate field `code`"), std::string::npos);

  // A string is neither object nor array, so the message names the struct, not a boolean.
  auto wrong_kind = kind_switches_from_json_value(nlohmann::json("on"));
  ASSERT_FALSE(wrong_kind.has_value());
  EXPECT_EQ(wrong_kind.error().message, "invalid type: string \"on\", expected struct KindSwitches");

  auto flag = kind_switch_flag_from_json_value(nlohmann::json(nullptr));
  ASSERT_FALSE(flag.has_value());
  EXPECT_EQ(flag.error().message, "invalid type: null, expected a boolean");
  EXPECT_EQ(kind_switch_flag_from_json_value(nlohmann::json(false)), false);
}

TEST(DetectOptionsJson, DefaultsAndRefusals) {
  struct Case { const char* text; std::optional<DetectOptions> want; };
  // 18446744073709551615 is 2^64-1, the largest threshold that fits. In "[[false]]" the outer
  // array is the options and the inner one the switches, so "code" goes off and the threshold
  // stays 400. A third element is refused.
  const Case cases[] = {
      {"{}", DetectOptions{}},
      {R"({"enabled":{"link":false},"longThreshold":18446744073709551615,"other":1})",
       DetectOptions{all_on_but({"link"}), 18446744073709551615ull}},
      {"[[false]]", DetectOptions{all_on_but({"code"}), 400}},
      {"[{}, 0]", DetectOptions{{}, 0}},
      {"[]", DetectOptions{}},
      {R"({"longThreshold":-1})", std::nullopt},
      {R"({"longThreshold":1.5})", std::nullopt},
      {R"({"enabled":null})", std::nullopt},
      {R"({"longThreshold":1,"longThreshold":2})", std::nullopt},
      {"[{}, 1, 2]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = json_parse<DetectOptions>(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got && c.want) { EXPECT_EQ(*got, *c.want) << c.text; }
  }
}

}  // namespace
}  // namespace quillory
