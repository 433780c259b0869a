/*
 * Checks the tip prompt in three layers: the pure milestone rule, the reading of stored JSON, and
 * the two store operations working together. The store tests pass in the time and compare the
 * exact text left under the key, so member order and the dropping of foreign members are part of
 * what they hold fixed. No test reads the real clock.
 */
#include "core/settings/tip_prompt.h"

#include <gtest/gtest.h>

#include "core/json/json_read.h"
#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;
using Days = std::vector<std::uint32_t>;

TEST(TipPromptCheck, OffersTheLatestMilestoneNotYetShown) {
  struct Case {
    std::int64_t elapsed_ms;
    Days shown;
    std::optional<std::uint32_t> due;
  };
  // The cases sit on both sides of each boundary: an hour short of day 14 counts as 13 days, and a
  // millisecond short of day 180 still selects 14, which was shown.
  const Case cases[] = {
      {14 * kDay - 3'600'000, {}, std::nullopt},  // 13 days 23 hours
      {14 * kDay, {}, 14},
      {100 * kDay, {14}, std::nullopt},
      {180 * kDay - 1, {14}, std::nullopt},
      {180 * kDay, {14}, 180},
      {200 * kDay, {}, 180},  // no catching up on 14
      {200 * kDay, {14, 180}, std::nullopt},
      {-1, {}, std::nullopt},  // a clock that went back
      {-15 * kDay, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The elapsed time is taken off kNow to get first seen, so a negative value places first seen
    // in the future.
    EXPECT_EQ(tip_prompt_check(kNow - c.elapsed_ms, c.shown, kNow), c.due) << c.elapsed_ms;
  }
}

TEST(TipPromptRead, BadMembersReadAsNotSeenAndNothingShown) {
  struct Case {
    const char* stored;
    TipPromptState state;
  };
  // Repeated milestones are kept as stored, here 14 twice, because removing them is left to the
  // write. The nineteen-digit firstSeen is one above the signed 64-bit maximum.
  const Case cases[] = {
      {R"({"firstSeen":5,"shown":[14,7,14,180,"180",180.0,-14]})", {5, {14, 14, 180}}},
      {R"({"firstSeen":0,"shown":{"14":true}})", {std::nullopt, {}}},
      {R"({"firstSeen":-5})", {std::nullopt, {}}},
      {R"({"firstSeen":5.5})", {std::nullopt, {}}},
      {R"({"firstSeen":"5"})", {std::nullopt, {}}},
      {R"({"firstSeen":9223372036854775808})", {std::nullopt, {}}},
      {"[5,[14]]", {std::nullopt, {}}},
  };
  for (const auto& c : cases) {
    auto value = json_parse_value(c.stored);
    ASSERT_TRUE(value.has_value()) << c.stored;
    EXPECT_EQ(tip_prompt_from_json(*value), c.state) << c.stored;
  }
}

class TipPromptTest : public testing_settings::SettingsStore {
 protected:
  std::optional<std::uint32_t> check(std::int64_t now) {
    auto r = store_write_tip_prompt_check(store(), now);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  void shown(std::uint32_t day, std::int64_t now) { ASSERT_TRUE(store_write_tip_prompt_shown(store(), day, now)); }
};

TEST_F(TipPromptTest, TheFirstLookStartsTheCount) {
  EXPECT_EQ(check(kNow), std::nullopt);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1700000000000,"shown":[]})");
  // First seen is now recorded, so this look takes the other path and finds zero days elapsed.
  EXPECT_EQ(check(kNow), std::nullopt);
  EXPECT_EQ(check(kNow + 14 * kDay), 14u);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1700000000000,"shown":[]})") << "checking writes nothing more";

  shown(14, kNow + 14 * kDay);
  // At 179 days the latest milestone is still 14, which has been shown.
  EXPECT_EQ(check(kNow + 179 * kDay), std::nullopt);
  EXPECT_EQ(check(kNow + 180 * kDay), 180u);
}

TEST_F(TipPromptTest, ShowingRecordsEveryMilestoneUpToTheDayAndRewritesTheObject) {
  // The foreign member and the bad elements vanish on the write, and the repeats collapse into one
  // sorted list.
  put("tipPrompt", R"({"theirs":1,"shown":[14,7,14,180,"x"],"firstSeen":)" + std::to_string(kNow) + "}");
  shown(14, kNow);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1700000000000,"shown":[14,180]})");

  // 200 days are 17,280,000,000 ms, which is where the 1682720000000 below comes from. Reporting
  // 180 records 14 as well, though it was never offered.
  put("tipPrompt", R"({"firstSeen":)" + std::to_string(kNow - 200 * kDay) + "}");
  EXPECT_EQ(check(kNow), 180u);
  shown(180, kNow);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1682720000000,"shown":[14,180]})");
  EXPECT_EQ(check(kNow + 1000 * kDay), std::nullopt);

  put("tipPrompt", "not json");
  shown(180, kNow);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1700000000000,"shown":[14,180]})") << "first seen taken from now";

  // Written without "shown" on purpose: any rewrite would add that member, so unchanged text
  // proves that no write took place.
  const std::string before = R"({"firstSeen":5})";
  put("tipPrompt", before);
  shown(30, kNow);
  EXPECT_EQ(stored("tipPrompt"), before) << "a day that is no milestone changes nothing";
}

TEST_F(TipPromptTest, DamagedStateRestartsTheCount) {
  // A first-seen time of 0 counts as not seen, while the valid 14 beside it must survive the
  // restart.
  put("tipPrompt", R"({"firstSeen":0,"shown":[14]})");
  EXPECT_EQ(check(kNow), std::nullopt);
  EXPECT_EQ(stored("tipPrompt"), R"({"firstSeen":1700000000000,"shown":[14]})");
}

}  // namespace
}  // namespace quillory
