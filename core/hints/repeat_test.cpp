/*
 * Checks how repeat rules move a due time: plain date steps first, then the next due after a given
 * moment, in the process time zone or at a fixed offset. The last tests cover the bounds on stored
 * rules and the filling in of a missing day of the month. Tests that depend on local time hold a
 * ZoneGuard, because the zone is state of the whole process and would otherwise vary with the
 * machine.
 */
#include "core/hints/repeat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quillory {
namespace {

using std::chrono::minutes, std::chrono::hours, std::chrono::sys_days, std::chrono::year, std::chrono::month,
      std::chrono::day, std::chrono::weekday;

sys_days ymd(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

Timestamp at_utc(int y, unsigned m, unsigned d, int h, int min) {
  return Timestamp{ymd(y, m, d)} + hours{h} + minutes{min};
}

Repeat rule(RepeatUnit unit, std::uint8_t every = 1, std::optional<DayOfWeek> wd = std::nullopt,
            std::optional<std::uint8_t> dom = std::nullopt) {
  return Repeat{unit, every, wd, dom};
}

// Sets the process time zone for one test and puts the old one back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    // An unset TZ and an empty one are different settings, so a variable that was not there is
    // removed again rather than set to empty text.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(RepeatStepTest, MonthAndYearKeepTheirDayThroughShortMonths) {
  const Repeat monthly31 = rule(RepeatUnit::month, 1, std::nullopt, 31);
  EXPECT_EQ(repeat_step(ymd(2025, 1, 31), monthly31, 1), ymd(2025, 2, 28));
  EXPECT_EQ(repeat_step(ymd(2024, 1, 31), monthly31, 1), ymd(2024, 2, 29));
  // The step starts from the 28th but lands on the 31st: the rule's dayOfMonth decides, so one
  // short month does not shorten the later ones.
  EXPECT_EQ(repeat_step(ymd(2025, 2, 28), monthly31, 1), ymd(2025, 3, 31));
  EXPECT_EQ(repeat_step(ymd(2025, 3, 31), monthly31, 1), ymd(2025, 4, 30));
  // With no dayOfMonth the date's own day is used, so the 28th stays the 28th.
  EXPECT_EQ(repeat_step(ymd(2025, 2, 28), rule(RepeatUnit::month), 1), ymd(2025, 3, 28));
  const Repeat yearly29 = rule(RepeatUnit::year, 1, std::nullopt, 29);
  EXPECT_EQ(repeat_step(ymd(2024, 2, 29), yearly29, 1), ymd(2025, 2, 28));
  // Three years on from 2025 is 2028, a leap year, so the 29th comes back.
  EXPECT_EQ(repeat_step(ymd(2025, 2, 28), yearly29, 3), ymd(2028, 2, 29));
  // Months before year 0 floor correctly.
  EXPECT_EQ(repeat_step(ymd(0, 1, 15), rule(RepeatUnit::month), 0), ymd(0, 1, 15));
  // The step would land in the year 10000, and the answer is empty instead of a date.
  EXPECT_EQ(repeat_step(ymd(9999, 12, 1), rule(RepeatUnit::month), 1), std::nullopt);
}

TEST(RepeatStepTest, WeekdaysAndWeeks) {
  const Repeat weekdays = rule(RepeatUnit::weekday);
  EXPECT_EQ(repeat_step(ymd(2025, 3, 7), weekdays, 1), ymd(2025, 3, 10));  // Friday -> Monday
  EXPECT_EQ(repeat_step(ymd(2025, 3, 8), weekdays, 1), ymd(2025, 3, 10));  // Saturday -> Monday
  // Seven weekdays from Monday the 3rd: the 4th to the 7th make four, the 10th to the 12th the
  // other three.
  EXPECT_EQ(repeat_step(ymd(2025, 3, 3), weekdays, 7), ymd(2025, 3, 12));
  // Every 2 weeks on Monday, due on a Wednesday: the Monday two weeks on.
  EXPECT_EQ(repeat_step(ymd(2025, 3, 5), rule(RepeatUnit::week, 2, DayOfWeek::monday), 1), ymd(2025, 3, 17));
}

TEST(RepeatNextTest, TicksAreAtLeastOnePeriodOn) {
  const ZoneGuard zone("UTC");
  const Repeat monthly31 = rule(RepeatUnit::month, 1, std::nullopt, 31);
  Timestamp due = at_utc(2025, 1, 31, 9, 0);
  const Timestamp expected[] = {at_utc(2025, 2, 28, 9, 0), at_utc(2025, 3, 31, 9, 0), at_utc(2025, 4, 30, 9, 0),
                                at_utc(2025, 5, 31, 9, 0)};
  for (const Timestamp& want : expected) {
    // Each tick comes one minute after the due, and its result is the next round's due. This shows
    // that the 31st survives a chain of steps through February and April.
    auto next = repeat_next_due(due, monthly31, due + minutes{1});
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, want);
    due = *next;
  }
  // A due in the future still moves one period on.
  EXPECT_EQ(repeat_next_due(at_utc(2025, 3, 2, 9, 0), rule(RepeatUnit::day), at_utc(2025, 3, 1, 12, 0)),
            at_utc(2025, 3, 3, 9, 0));
  // Friday 09:00 ticked at 10:00: Monday 09:00.
  EXPECT_EQ(repeat_next_due(at_utc(2025, 3, 7, 9, 0), rule(RepeatUnit::weekday), at_utc(2025, 3, 7, 10, 0)),
            at_utc(2025, 3, 10, 9, 0));
  // A due years back reaches now in a few steps.
  EXPECT_EQ(repeat_next_due(at_utc(2000, 1, 1, 8, 0), rule(RepeatUnit::day), at_utc(2025, 6, 1, 9, 0)),
            at_utc(2025, 6, 2, 8, 0));
}

TEST(RepeatNextTest, DaylightSavingChangesKeepTheWallClock) {
  const ZoneGuard zone("America/New_York");
  // 2025-03-09 02:30 does not exist in New York: the day is skipped.
  const Timestamp due = at_utc(2025, 3, 8, 7, 30);  // 02:30 EST
  // The UTC hour drops from 07:30 to 06:30 because New York goes from five hours behind UTC to
  // four.
  EXPECT_EQ(repeat_next_due(due, rule(RepeatUnit::day), due + minutes{5}), at_utc(2025, 3, 10, 6, 30));  // 02:30 EDT
  // 09:00 local stays 09:00 local across the change.
  const Timestamp nine = at_utc(2025, 3, 8, 14, 0);  // 09:00 EST
  EXPECT_EQ(repeat_next_due(nine, rule(RepeatUnit::day), nine + minutes{5}), at_utc(2025, 3, 9, 13, 0));
}

TEST(RepeatNextTest, FixedOffsetAnswersAtThatOffset) {
  const auto off = hours{2};
  const DateTime due = time_from_timestamp(at_utc(2025, 3, 1, 7, 0), off);
  const DateTime now = time_from_timestamp(at_utc(2025, 3, 4, 12, 0), off);
  // At two hours ahead, the due is 09:00 and now is 14:00 on March 4th. That day's 09:00 is over,
  // so the next is 09:00 on the 5th, which is 07:00 UTC.
  auto next = repeat_next_after(due, rule(RepeatUnit::day), now, off);
  ASSERT_TRUE(next);
  EXPECT_EQ(time_to_utc_ms(*next), at_utc(2025, 3, 5, 7, 0));
  EXPECT_EQ(next->offset, off);
}

TEST(RepeatJsonTest, StoredRulesOutsideTheirBoundsReadAsNoRepeat) {
  EXPECT_TRUE(repeat_from_json(R"({"unit":"day","every":1})"));
  // The numbers here all fit a std::uint8_t, so it is the range check that refuses them and not
  // their type.
  for (const char* bad : {R"({"unit":"day","every":0})", R"({"unit":"day","every":120})",
                          R"({"unit":"month","every":1,"dayOfMonth":0})",
                          R"({"unit":"month","every":1,"dayOfMonth":32})", "not json"}) {
    EXPECT_FALSE(repeat_from_json(bad)) << bad;
  }
  EXPECT_EQ(repeat_to_json(rule(RepeatUnit::week, 2, DayOfWeek::monday)),
            R"({"unit":"week","every":2,"weekday":"monday","dayOfMonth":null})");
}

TEST(RepeatAnchorTest, MonthlyRulesTakeTheDuesLocalDay) {
  const ZoneGuard zone("Pacific/Auckland");
  // 2025-03-31 20:00 UTC is April 1st in Auckland.
  const Repeat anchored = repeat_anchor_to_due(rule(RepeatUnit::month), at_utc(2025, 3, 31, 20, 0));
  EXPECT_EQ(anchored.dayOfMonth, 1);
  // A day the rule already names wins over the day of the due.
  const Repeat kept = repeat_anchor_to_due(rule(RepeatUnit::month, 1, std::nullopt, 15), at_utc(2025, 3, 31, 20, 0));
  EXPECT_EQ(kept.dayOfMonth, 15);
  EXPECT_FALSE(repeat_anchor_to_due(rule(RepeatUnit::week), at_utc(2025, 3, 31, 20, 0)).dayOfMonth);
}

}  // namespace
}  // namespace quillory
