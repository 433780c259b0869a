/*
 * Pins the exact JSON text of manifests and their parts, then reads it back through both the text
 * parser and the generic value route. Member order and omitted fields are part of the expectation.
 */
#include "core/themes/package/theme_manifest.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(ThemeManifest, WrittenFormsReadBack) {
  // An absent email is left out entirely rather than written as null.
  EXPECT_EQ(json_to_string(ThemeAuthor{"Ann", std::nullopt, "https://a.example"}),
            R"({"name":"Ann","website":"https://a.example"})");
  ThemeTokens tokens;
  // Keys come out sorted, whatever the insertion order, and an empty map is still written.
  tokens.light = {{"--ink", "#000"}, {"--ground", "#fff"}};
  EXPECT_EQ(json_to_string(tokens), R"({"light":{"--ground":"#fff","--ink":"#000"},"dark":{}})");

  const ThemeManifest manifest{1, "forest", "Forest", "1.0.0", ThemeAuthor{"Ann", "ann@a.example", std::nullopt},
                               "2024-05-01", "Green", "MIT", ThemeTokens{{{"--ground", "#fff"}}, {{"--ground", "#000"}}}};
  const std::string text = theme_manifest_write_json(manifest);
  EXPECT_EQ(text,
            R"({"schemaVersion":1,"id":"forest","name":"Forest","version":"1.0.0","author":{"name":"Ann","email":"ann@a.example"},)"
            R"("date":"2024-05-01","description":"Green","license":"MIT","tokens":{"light":{"--ground":"#fff"},"dark":{"--ground":"#000"}}})");
  EXPECT_EQ(json_parse_theme_manifest(text), manifest);
  EXPECT_EQ(json_from_value<ThemeManifest>(*json_parse_value(text)), manifest);
  // Only white space may follow the closing brace.
  EXPECT_FALSE(json_parse_theme_manifest(text + "x").has_value());
  EXPECT_TRUE(json_parse_theme_manifest(text + " \n").has_value());
}

}  // namespace
}  // namespace quillory
