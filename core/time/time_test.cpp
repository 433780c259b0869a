#include "core/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quillory {
namespace {

using namespace std::chrono;

Timestamp at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(StampText, WritesFixedWidthFieldsAndCutsMilliseconds) {
  DateTime fine{sys_days{year{2026} / 3 / 7} + hours{9} + minutes{5} + seconds{2}, nanoseconds{41'987'000}, {}};
  EXPECT_EQ(time_format_stamp(fine), "2026-03-07T09:05:02.041Z");

  struct Case { Timestamp t; const char* text; };
  const Case cases[] = {
      {Timestamp{}, "1970-01-01T00:00:00.000Z"},
      {Timestamp{milliseconds{-1}}, "1969-12-31T23:59:59.999Z"},
      {at(0, 1, 1, 0, 0, 0, 0), "0000-01-01T00:00:00.000Z"},
      {at(999, 12, 31, 23, 59, 59, 7), "0999-12-31T23:59:59.007Z"},
      {kTimestampMax, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(time_format_stamp(c.t), c.text);
}

TEST(StampText, OffsetDoesNotChangeTheWrittenInstant) {
  DateTime t = time_from_timestamp(at(2026, 3, 7, 9, 5, 2, 41), hours{5} + minutes{30});
  EXPECT_EQ(time_format_stamp(t), "2026-03-07T09:05:02.041Z");
}

TEST(StampParse, AcceptsRfc3339FormsAndConvertsToUtc) {
  struct Case { const char* text; Timestamp want; };
  const Case cases[] = {
      {"2026-03-07T10:05:02.5+01:00", at(2026, 3, 7, 9, 5, 2, 500)},
      {"2024-03-01T10:20:30.456Z", at(2024, 3, 1, 10, 20, 30, 456)},
      {"2024-03-01t10:20:30.456z", at(2024, 3, 1, 10, 20, 30, 456)},
      {"2024-03-01T11:20:30.4569+01:00", at(2024, 3, 1, 10, 20, 30, 456)},
      {"2024-03-01T10:20:30.123456789123Z", at(2024, 3, 1, 10, 20, 30, 123)},
      {"2024-03-01T00:20:30-02:30", at(2024, 3, 1, 2, 50, 30, 0)},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0, 0)},
      {"2016-12-31T23:59:60Z", at(2016, 12, 31, 23, 59, 59, 999)},
      {"2017-01-01T00:59:60.25+01:00", at(2016, 12, 31, 23, 59, 59, 999)},
      {"0000-01-01T00:00:00+01:00", at(-1, 12, 31, 23, 0, 0, 0)},
      {"9999-12-31T23:59:59.999Z", kTimestampMax},
  };
  for (const auto& c : cases) {
    auto got = time_parse_stamp(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(StampParse, RefusesOtherTextWithItsMessage) {
  const char* bad[] = {
      "yesterday", "", "2024-03-01T10:20:30", "2024-02-30T10:20:30Z", "2023-02-29T10:20:30Z",
      "2024-03-01T24:00:00Z", "2024-03-01T10:60:00Z", "2024-13-01T10:20:30Z", "2024-03-01T10:20:30.Z",
      "2024-03-01T10:20:30Zx", "2024-03-01T10:20:30+24:00", "2024-03-01T10:20:30+01", "2024-3-01T10:20:30Z",
      "2016-12-30T23:59:60Z", "2016-12-31T22:59:60Z", "9999-12-31T23:59:59-01:00", "+2024-03-01T10:20:30Z",
      "2024-03-01T10:20:30\xC3\xA9",
      // The exact written layout with a bad field.
      "2024-02-30T10:20:30.000Z", "2023-02-29T10:20:30.000Z", "2024-03-01T24:00:00.000Z", "2024-03-01T10:60:00.000Z",
      "2024-00-01T10:20:30.000Z", "2024-03-01T10:20:3a.000Z", "2024-03-01T10:20:30.00/Z", "2016-12-30T23:59:60.000Z",
      "2024-03-01T10:20:30.000+",
      // Only "T" (or "t") stands between the date and the time.
      "2024-03-01 10:20:30.456Z", "2024-03-01_10:20:30Z", "2024-03-01x10:20:30Z", "2024-03-0110:20:30Z",
  };
  for (const char* text : bad) {
    auto got = time_parse_stamp(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(got.error().detail(), std::string("not a valid timestamp: ") + text);
  }
}

TEST(StampParse, ReadsBackWhatItWrites) {
  for (Timestamp t : {Timestamp{}, at(2026, 3, 7, 9, 5, 2, 41), at(1900, 2, 28, 1, 2, 3, 4), kTimestampMax}) {
    auto back = time_parse_stamp(time_format_stamp(t));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
  }
  // Every day of years around the leap rules, and instants across the whole
  // range of four-digit years.
  for (int y : {0, 1, 1899, 1900, 1969, 1970, 2000, 2023, 2024, 2100, 9999}) {
    for (Timestamp t = at(y, 1, 1, 23, 59, 59, 999); t < at(y, 12, 31, 0, 0, 0, 0) + days{1}; t += days{1}) {
      auto back = time_parse_stamp(time_format_stamp(t));
      ASSERT_TRUE(back.has_value()) << time_format_stamp(t);
      EXPECT_EQ(*back, t);
    }
  }
  const auto first = at(0, 1, 1, 0, 0, 0, 0).time_since_epoch().count();
  const auto span = kTimestampMax.time_since_epoch().count() - first;
  for (std::int64_t i = 0; i < 20'000; ++i) {
    const Timestamp t{milliseconds{first + (i * 7'919'000'003'211 + 12'345) % span}};
    auto back = time_parse_stamp(time_format_stamp(t));
    ASSERT_TRUE(back.has_value()) << time_format_stamp(t);
    EXPECT_EQ(*back, t) << time_format_stamp(t);
  }
}

TEST(TimeCompare, ComparesInstantsWhateverTheOffsets) {
  const DateTime noon_utc = time_from_timestamp(at(2026, 1, 1, 12, 0, 0, 0));
  const DateTime same_in_paris = time_from_timestamp(at(2026, 1, 1, 12, 0, 0, 0), hours{1});
  DateTime a_bit_later = noon_utc;
  a_bit_later.subsec = nanoseconds{1};
  a_bit_later.offset = -hours{8};
  EXPECT_TRUE(time_not_after(noon_utc, same_in_paris));
  EXPECT_TRUE(time_not_after(same_in_paris, noon_utc));
  EXPECT_TRUE(time_not_after(noon_utc, a_bit_later));
  EXPECT_FALSE(time_not_after(a_bit_later, noon_utc));
  EXPECT_EQ(time_to_utc_ms(a_bit_later), at(2026, 1, 1, 12, 0, 0, 0));
}

// Sets the process's time zone for one test and puts the old one back.
class SystemZone : public ::testing::Test {
 protected:
  void use(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(SystemZone, LocalWallClockBecomesOneInstantOrNone) {
  use("Europe/Berlin");
  const auto wall = [](int y, unsigned mo, unsigned d, int h, int mi) {
    return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + milliseconds{0};
  };
  const TimeZone zone = TimeZone::system();
  EXPECT_EQ(time_local_to_utc(wall(2026, 1, 15, 9, 30), zone), at(2026, 1, 15, 8, 30, 0, 0));
  EXPECT_EQ(time_local_to_utc(wall(2026, 7, 15, 9, 30), zone), at(2026, 7, 15, 7, 30, 0, 0));
  EXPECT_EQ(time_local_to_utc(wall(2026, 3, 29, 2, 30), zone), std::nullopt) << "spring-forward gap";
  EXPECT_EQ(time_local_to_utc(wall(2026, 10, 25, 2, 30), zone), std::nullopt) << "repeated hour";
  EXPECT_EQ(time_local_to_utc(wall(2026, 10, 25, 3, 30), zone), at(2026, 10, 25, 2, 30, 0, 0));
}

TEST_F(SystemZone, NowLocalCarriesTheSystemOffset) {
  use("Asia/Kolkata");
  const Timestamp before = time_now_ms();
  const DateTime now = time_now_local();
  EXPECT_EQ(now.offset, hours{5} + minutes{30});
  EXPECT_LE(before, time_to_utc_ms(now));
  EXPECT_LE(time_to_utc_ms(now), time_now_ms());
}

TEST(LocalToUtc, FixedOffsetAlwaysGivesOneInstantInsideTheRange) {
  const auto wall = local_days{year{2026} / 3 / 29} + hours{2} + minutes{30} + milliseconds{7};
  EXPECT_EQ(time_local_to_utc(wall, TimeZone::fixed(-hours{5})), at(2026, 3, 29, 7, 30, 0, 7));

  const auto near_end = local_days{year{9999} / 12 / 31} + hours{12} + milliseconds{0};
  EXPECT_EQ(time_local_to_utc(near_end, TimeZone::fixed(hours{0})), std::nullopt);

  const TimeZone unknown = TimeZone::with_rule([](sys_seconds) { return std::optional<seconds>{}; });
  EXPECT_EQ(time_local_to_utc(wall, unknown), std::nullopt);
}

}  // namespace
}  // namespace quillory
