#include "desktop/payloads/shared_records.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/json/json_read.h"
#include "core/json/json_writer.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

const Timestamp kMay1 = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h;

TEST(SharedRecords, WrittenForms) {
  EXPECT_EQ(json_to_string(ThemeAuthor{"Ann", std::nullopt, "https://a.example"}),
            R"({"name":"Ann","website":"https://a.example"})");
  ThemeTokens tokens;
  tokens.light = {{"--ink", "#000"}, {"--ground", "#fff"}};
  EXPECT_EQ(json_to_string(tokens), R"({"light":{"--ground":"#fff","--ink":"#000"},"dark":{}})");
  EXPECT_EQ(json_to_string(HeldChunk{1, 2, 3, std::nullopt, true, false, false}),
            R"({"first":1,"last":2,"fromLine":3,"toLine":null,"skip":true,"vault":false,"importAnyway":false})");
}

TEST(SharedRecords, WhatIsWrittenReadsBackFromTextAndFromAGenericValue) {
  ThemeManifest manifest{1, "forest", "Forest", "1.0.0", ThemeAuthor{"Ann", "ann@a.example", std::nullopt},
                         "2024-05-01", "Green", "MIT", ThemeTokens{{{"--ground", "#fff"}}, {{"--ground", "#000"}}}};
  HeldImport held{true,
                  {HeldFile{"C:\\a.txt", kMay1, 42, false, "s1", std::nullopt, {HeldChunk{0, 1, 1, 9, false, true, true}}}}};
  const std::string manifest_text = json_to_string(manifest);
  const std::string held_text = json_to_string(held);
  EXPECT_EQ(json_parse<ThemeManifest>(manifest_text), manifest);
  EXPECT_EQ(json_parse<HeldImport>(held_text), held);
  EXPECT_EQ(json_from_value<ThemeManifest>(*json_parse_value(manifest_text)), manifest);
  EXPECT_EQ(json_from_value<HeldImport>(*json_parse_value(held_text)), held);
}

}  // namespace
}  // namespace quillory
