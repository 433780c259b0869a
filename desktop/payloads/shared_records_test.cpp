/*
 * Pins the exact JSON of one parked chunk and checks that a whole parked import survives being
 * written and read back.
 */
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
  // An empty to_line still gets its key, written as null; the round trip below covers the filled
  // form with 9.
  EXPECT_EQ(json_to_string(HeldChunk{1, 2, 3, std::nullopt, true, false, false}),
            R"({"first":1,"last":2,"fromLine":3,"toLine":null,"skip":true,"vault":false,"importAnyway":false})");
}

TEST(SharedRecords, WhatIsWrittenReadsBackFromTextAndFromAGenericValue) {
  HeldImport held{true,
                  {HeldFile{"C:\\a.txt", kMay1, 42, false, "s1", std::nullopt, {HeldChunk{0, 1, 1, 9, false, true, true}}}}};
  const std::string held_text = json_to_string(held);
  EXPECT_EQ(json_parse<HeldImport>(held_text), held);
  // Takes the second reading route, through a parsed generic value.
  EXPECT_EQ(json_from_value<HeldImport>(*json_parse_value(held_text)), held);
}

}  // namespace
}  // namespace quillory
