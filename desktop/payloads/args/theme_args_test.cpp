/*
 * Checks that a theme manifest is read strictly by shape while its values pass unjudged. The
 * refusals start from one accepted manifest text, in which a helper swaps a single piece, so each
 * message can be traced to that one change.
 */
#include "desktop/payloads/args/theme_args.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

// The refusal cases look up pieces of this text literally, so a change in its spelling or spacing
// must be carried over to them.
constexpr std::string_view kManifest =
    R"({"schemaVersion":7,"id":"forest","name":"Forest","version":"1.0.0","author":{"name":"Ann"},
        "date":"2024-05-01","description":"Green","license":"MIT","tokens":{"light":{"--ground":"#fff"},"dark":{}}})";

// Replaces the first match only. `from` must occur in the text: otherwise find returns npos and
// replace throws std::out_of_range. An empty `to` cuts the piece out, which is how the case
// without `license` is made.
std::string manifest_with(std::string_view from, std::string_view to) {
  std::string text(kManifest);
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(ThemeManifestArg, ReadsAnyValuesOfTheRightKinds) {
  const auto manifest = test::read_accepted(ipc_arg_theme_manifest, "theme_edit_preview", "manifest", kManifest);
  EXPECT_EQ(manifest.schema_version, 7u);  // the package rules refuse it later, not the reader
  EXPECT_EQ(manifest.author, (ThemeAuthor{"Ann", std::nullopt, std::nullopt}));
  EXPECT_EQ(manifest.tokens.light.at("--ground"), "#fff");
  EXPECT_TRUE(manifest.tokens.dark.empty());

  // Arrays work at every level here: nine values for the manifest, three for the author and two
  // for the tokens, light before dark. The null keeps the place of the author's email so that the
  // website lands third.
  const auto from_arrays = test::read_accepted(
      ipc_arg_theme_manifest, "theme_edit_save", "manifest",
      R"([1,"forest","Forest","1.0.0",["Ann",null,"https://x"],"d","e","MIT",[{},{"a":"b"}]])");
  EXPECT_EQ(from_arrays.author.website, "https://x");
  EXPECT_EQ(from_arrays.tokens.dark.at("a"), "b");
}

TEST(ThemeManifestArg, Refusals) {
  // 1e0 counts as floating point although it is whole, and is printed as 1.0. 4294967296 is one
  // more than a u32 can hold. Unknown keys are refused inside the author and tokens too, and
  // `night` is reported ahead of the missing `dark`. An author object may leave out email and
  // website, but an author array needs all three places.
  const Rejection cases[] = {
      {manifest_with(R"("license":"MIT",)", ""), "missing field `license`"},
      {manifest_with(R"("schemaVersion":7)", R"("schemaVersion":1.5)"),
       "invalid type: floating point `1.5`, expected u32"},
      {manifest_with(R"("schemaVersion":7)", R"("schemaVersion":1e0)"),
       "invalid type: floating point `1.0`, expected u32"},
      {manifest_with(R"("schemaVersion":7)", R"("schemaVersion":"1")"), "invalid type: string \"1\", expected u32"},
      {manifest_with(R"("schemaVersion":7)", R"("schemaVersion":-1)"), "invalid value: integer `-1`, expected u32"},
      {manifest_with(R"("schemaVersion":7)", R"("schemaVersion":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {manifest_with(R"({"--ground":"#fff"})", R"({"--ground":3})"), "invalid type: integer `3`, expected a string"},
      {manifest_with(R"("license":"MIT",)", R"("license":"MIT","extra":1,)"),
       "unknown field `extra`, expected one of `schemaVersion`, `id`, `name`, `version`, `author`, `date`, "
       "`description`, `license`, `tokens`"},
      {manifest_with(R"({"name":"Ann"})", R"({"name":"Ann","url":"x"})"),
       "unknown field `url`, expected one of `name`, `email`, `website`"},
      {manifest_with(R"({"name":"Ann"})", R"(["Ann"])"), "invalid length 1, expected struct ThemeAuthor with 3 elements"},
      {manifest_with(R"("dark":{})", R"("night":{})"), "unknown field `night`, expected `light` or `dark`"},
      {manifest_with(R"({"light":{"--ground":"#fff"},"dark":{}})", "[{}]"),
       "invalid length 1, expected struct ThemeTokens with 2 elements"},
      {R"([1,"a","b","c"])", "invalid length 4, expected struct ThemeManifest with 9 elements"},
      {"null", "invalid type: null, expected struct ThemeManifest"},
  };
  test::expect_rejections(ipc_arg_theme_manifest, "theme_edit_save", "manifest", cases);
}

}  // namespace
}  // namespace quillory
