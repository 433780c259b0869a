/*
 * Checks the stored clock and the stamp readers against a real store. Clock tests plant a text in
 * the sync_clock row, run ticks or observations in write transactions and read the row back. Since
 * the code under test reads the system time itself, results based on the present are checked
 * against a range, and exact values are used only where the stored or observed time decides the
 * outcome.
 */
#include "core/store/clock.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

class ClockTest : public testing_settings::SettingsStore {
 protected:
  // Each call is its own write transaction, so two ticks in a test also show that the first one's
  // time was stored.
  template <class F>
  auto in_tx(F&& body) {
    return store_write(store(), std::forward<F>(body));
  }
  // Two layers are kept apart: a failed read fails the test, while a missing or unparsable row is
  // a plain nullopt.
  std::optional<Timestamp> stored_clock() {
    auto r = store_read(store(), [](Connection& c) { return clock_load(c); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  // Takes any text, so a test can store one that clock_save would not write.
  void set_clock_text(const std::string& text) {
    exec("INSERT OR REPLACE INTO sync_clock (id, hlc) VALUES (1, ?1)", {text});
  }
};

TEST_F(ClockTest, FirstTickTakesNowAndCreatesTheRow) {
  const Timestamp before = time_now_ms();
  auto t = in_tx([](Connection& c) { return clock_tick(c); });
  ASSERT_TRUE(t.has_value());
  EXPECT_GE(*t, before);
  EXPECT_LE(*t, time_now_ms());
  EXPECT_EQ(stored_clock(), *t);
}

TEST_F(ClockTest, TicksStayAheadOfAClockThatWentBack) {
  // An hour ahead keeps the stored time later than the system time for the whole test, so each
  // tick must add 1 ms to the row.
  const Timestamp ahead = time_now_ms() + hours{1};
  set_clock_text(time_format_stamp(ahead));
  auto first = in_tx([](Connection& c) { return clock_tick(c); });
  auto second = in_tx([](Connection& c) { return clock_tick(c); });
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, ahead + milliseconds{1});
  EXPECT_EQ(*second, ahead + milliseconds{2});
  EXPECT_EQ(stored_clock(), *second);
}

TEST_F(ClockTest, UnreadableOrEndOfRangeRowDoesNotBreakTicks) {
  // The bad text reads as no clock, so the tick starts from the present and overwrites it.
  set_clock_text("not a time");
  EXPECT_EQ(stored_clock(), std::nullopt);
  const Timestamp before = time_now_ms();
  auto t = in_tx([](Connection& c) { return clock_tick(c); });
  ASSERT_TRUE(t.has_value());
  EXPECT_GE(*t, before);

  set_clock_text("9999-12-31T23:59:59.999Z");
  auto at_end = in_tx([](Connection& c) { return clock_tick(c); });
  ASSERT_TRUE(at_end.has_value());
  // At the end of the range there is no later millisecond, so the tick repeats the maximum instead
  // of failing.
  EXPECT_EQ(*at_end, kTimestampMax);
}

TEST_F(ClockTest, ObserveIsCappedAndNeverGoesBack) {
  const Timestamp now = time_now_ms();
  ASSERT_TRUE(in_tx([&](Connection& c) { return clock_observe(c, now + hours{3}); }));
  const auto capped = stored_clock();
  ASSERT_TRUE(capped.has_value());
  // The cap is taken from the time inside the call, slightly after `now`, so the stored value lies
  // between the two bounds.
  EXPECT_GE(*capped, now + hours{1});
  EXPECT_LE(*capped, time_now_ms() + hours{1});

  // A time older than the stored one is dropped and the row stays as it was.
  ASSERT_TRUE(in_tx([&](Connection& c) { return clock_observe(c, now - hours{5}); }));
  EXPECT_EQ(stored_clock(), capped);

  // The row is set back so that an observed time can be later than it yet below the cap; such a
  // time is stored exactly.
  set_clock_text(time_format_stamp(now - hours{2}));
  ASSERT_TRUE(in_tx([&](Connection& c) { return clock_observe(c, now - hours{1}); }));
  EXPECT_EQ(stored_clock(), now - hours{1});
}

// A missing table must not look like a missing row, or a tick would carry on from the present as
// if nothing had ever been stored.
TEST_F(ClockTest, DatabaseFailureIsAnErrorNotAnEmptyClock) {
  exec("DROP TABLE sync_clock");
  auto t = in_tx([](Connection& c) { return clock_tick(c); });
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().code(), ErrorCode::db);
  auto o = in_tx([](Connection& c) { return clock_observe(c, time_now_ms()); });
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error().code(), ErrorCode::db);
}

TEST(StampJson, ReadsOnlyWellFormedStampsWithAUlidDevice) {
  const std::string device = "01ARYZ6S41TSV4RRFFQ69G5FAV";
  const Timestamp hlc = *time_parse_stamp("2026-03-07T09:05:02.041Z");
  struct Case { std::string text; bool reads; };
  // The first text has the exact written form. Others need the JSON reader: swapped keys, an
  // offset where 10:05 at +01:00 is 09:05 UTC, the array form, an extra key, a stray space. The
  // refused devices include one of 25 characters, one with U, which the ULID alphabet leaves out,
  // and ones starting with 8 or Z: 26 characters carry 130 bits, so a first character above 7
  // overflows 128.
  const Case cases[] = {
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":")" + device + R"("})", true},
      {R"({"device":")" + device + R"(","hlc":"2026-03-07T10:05:02.041+01:00"})", true},
      {R"(["2026-03-07T09:05:02.041Z",")" + device + R"("] )" "\n", true},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":"01aryz6s41tsv4rrffq69g5fav","extra":1})", true},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":"01ARYZ6S41TSV4RRFFQ69G5FA"})", false},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":"01ARYZ6S41TSV4RRFFQ69G5FAU"})", false},
      // 26 characters of the alphabet that do not decode to 128 bits.
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":"8ZZZZZZZZZZZZZZZZZZZZZZZZZ"})", false},
      {R"({"device":"Z1ARYZ6S41TSV4RRFFQ69G5FAV","hlc":"2026-03-07T09:05:02.041Z"})", false},
      {R"({"hlc":"yesterday","device":")" + device + R"("})", false},
      {R"({"hlc":"2026-02-30T09:05:02.041Z","device":")" + device + R"("})", false},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":")" + device + R"(" })", true},
      {R"({"hlc":"2026-03-07T09:05:02.041Z"})", false},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":")" + device + R"("}x)", false},
      {R"({"hlc":"2026-03-07T09:05:02.041Z","device":")" + device + R"(","pad":")" + std::string(200, 'a') + R"("})",
       false},  // over 256 bytes
      {"", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    auto got = stamp_from_json(c.text);
    EXPECT_EQ(got.has_value(), c.reads) << c.text;
    // One expected time serves all readable cases, since they spell the same instant.
    if (got) { EXPECT_EQ(got->hlc, hlc) << c.text; }
  }
}

TEST_F(ClockTest, StampColumnsReadLeniently) {
  const std::string good = R"({"hlc":"2026-03-07T09:05:02.041Z","device":"01ARYZ6S41TSV4RRFFQ69G5FAV"})";
  auto r = store_read(store(), [&](Connection& c) {
    // After the good text come NULL, an integer, text that is no stamp, and the good bytes as a
    // BLOB, which is refused for its column type although its content would parse.
    return core_result(query_row(c, "SELECT ?1, NULL, 42, 'nope', CAST(?1 AS BLOB)", {good}, [](const Row& row) {
      return SqlResult<std::vector<std::optional<Stamp>>>(std::vector<std::optional<Stamp>>{
          *row_get_opt_stamp(row, 0), *row_get_opt_stamp(row, 1), *row_get_opt_stamp(row, 2),
          *row_get_opt_stamp(row, 3), *row_get_opt_stamp(row, 4)});
    }));
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE((*r)[0].has_value());
  EXPECT_EQ((*r)[0]->device, "01ARYZ6S41TSV4RRFFQ69G5FAV");
  for (std::size_t i = 1; i < r->size(); ++i) EXPECT_FALSE((*r)[i].has_value()) << i;

  // The row has one column, so index 1 is out of range: a mistake in the calling code, reported as
  // an error and not as an absent stamp.
  auto out_of_range = store_read(store(), [](Connection& c) {
    return core_result(query_row(c, "SELECT 1", Params{}, [](const Row& row) { return row_get_opt_stamp(row, 1); }));
  });
  EXPECT_FALSE(out_of_range.has_value());
}

}  // namespace
}  // namespace quillory
