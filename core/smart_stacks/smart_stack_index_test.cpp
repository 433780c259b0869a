/*
 * Checks the calendar periods on their own first, then the notes a smart stack gathers with them.
 * The period tests set the process's time zone, because smart_period_range takes the date from
 * `now` but places midnight with the system zone, so the two have to agree. The index tests save
 * smart stacks through smart_stack_upsert, put notes into a test store, and compare ids in order,
 * so each expectation covers both selection and sorting.
 */
#include "core/smart_stacks/smart_stack_index.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "core/smart_stacks/smart_period.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory {
namespace {

using stream_test::kStackA;
using stream_test::kStackB;
using stream_test::NoteRowSpec;

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was unset is removed again rather than set to an empty text, as the two are
    // different states.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // A copy would restore the zone a second time, possibly in the middle of another test.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Clocks go forward at 00:00 on the second Monday of March (midnight is
// skipped) and back at 01:00 on the first Monday of November (midnight
// happens twice); standard time is UTC-5.
constexpr const char* kMidnightChangeZone = "XST5XDT,M3.2.1/0,M11.1.1/1";

// `now` as the wall clock reads it at `offset_hours`.
DateTime local_now(const std::string& utc_stamp, int offset_hours) {
  auto t = time_parse_stamp(utc_stamp);
  EXPECT_TRUE(t) << utc_stamp;
  // A stamp that does not parse has already failed the test; the default instant only lets the
  // helper return.
  return time_from_timestamp(t ? *t : Timestamp{}, std::chrono::hours(offset_hours));
}

std::string text_of(const std::optional<Timestamp>& t) { return t ? time_format_stamp(*t) : "none"; }

TEST(SmartPeriodRange, WeekAndMonthFollowTheLocalCalendar) {
  ScopedTimeZone tz("UTC0");
  struct Case {
    const char* what;
    SmartPeriod period;
    const char* now;
    const char* start;
    const char* end;
  };
  // Sunday is the last day of its week: 1 March 2026 is six days after Monday 23 February. Monday
  // at 00:00 already opens its own week. December has to carry into the next year, and February
  // 2028 has 29 days.
  const Case cases[] = {
      {"Sunday", SmartPeriod::week, "2026-03-01T23:59:59.999Z", "2026-02-23T00:00:00.000Z",
       "2026-03-02T00:00:00.000Z"},
      {"Monday", SmartPeriod::week, "2026-03-09T00:00:00.000Z", "2026-03-09T00:00:00.000Z",
       "2026-03-16T00:00:00.000Z"},
      {"December", SmartPeriod::month, "2026-12-31T12:00:00.000Z", "2026-12-01T00:00:00.000Z",
       "2027-01-01T00:00:00.000Z"},
      {"February", SmartPeriod::month, "2028-02-29T08:00:00.000Z", "2028-02-01T00:00:00.000Z",
       "2028-03-01T00:00:00.000Z"},
      {"anytime", SmartPeriod::anytime, "2026-03-09T00:00:00.000Z", "none", "none"},
  };
  for (const auto& c : cases) {
    auto r = smart_period_range(c.period, local_now(c.now, 0));
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(text_of(r->start), c.start) << c.what;
    EXPECT_EQ(text_of(r->end), c.end) << c.what;
  }

  // The month after December 9999 starts in the year 10000, so the range is refused before any
  // midnight is looked up.
  auto past_9999 = smart_period_range(SmartPeriod::month, local_now("9999-12-15T00:00:00.000Z", 0));
  ASSERT_FALSE(past_9999);
  EXPECT_EQ(past_9999.error().detail(), "invalid smart stack");
}

TEST(SmartPeriodRange, SkippedOrRepeatedMidnightIsNoBoundary) {
  ScopedTimeZone tz(kMidnightChangeZone);
  struct Case {
    const char* what;
    SmartPeriod period;
    const char* now_utc;
    int offset;
    const char* start;  // null: the boundary message
    const char* end;
  };
  // Each `now` is noon on a Wednesday or Friday, far from the clock change, so only the period's
  // ends can cause a failure. The week of 4 March ends on the skipped midnight of 9 March, and the
  // week of 11 March starts on it. The ordinary month contains the change: it starts at 05:00Z
  // under UTC-5 and ends at 04:00Z under UTC-4.
  const Case cases[] = {
      // Monday 9 March has no 00:00: the clocks jump from 23:59:59 to 01:00.
      {"skipped start", SmartPeriod::week, "2026-03-11T16:00:00.000Z", -4, nullptr, nullptr},
      {"skipped end", SmartPeriod::week, "2026-03-04T17:00:00.000Z", -5, nullptr, nullptr},
      // Monday 2 November reaches 00:00 twice.
      {"repeated start", SmartPeriod::week, "2026-11-04T17:00:00.000Z", -5, nullptr, nullptr},
      {"repeated end", SmartPeriod::week, "2026-10-28T16:00:00.000Z", -4, nullptr, nullptr},
      {"ordinary week", SmartPeriod::week, "2026-03-18T16:00:00.000Z", -4, "2026-03-16T04:00:00.000Z",
       "2026-03-23T04:00:00.000Z"},
      {"ordinary month", SmartPeriod::month, "2026-03-20T16:00:00.000Z", -4, "2026-03-01T05:00:00.000Z",
       "2026-04-01T04:00:00.000Z"},
      {"anytime", SmartPeriod::anytime, "2026-03-11T16:00:00.000Z", -4, "none", "none"},
  };
  for (const auto& c : cases) {
    auto r = smart_period_range(c.period, local_now(c.now_utc, c.offset));
    if (c.start == nullptr) {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().code(), ErrorCode::invalid_input) << c.what;
      EXPECT_EQ(r.error().detail(), "The local calendar boundary could not be resolved.") << c.what;
      continue;
    }
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(text_of(r->start), c.start) << c.what;
    EXPECT_EQ(text_of(r->end), c.end) << c.what;
  }
}

// Adds a second stack to the stream fixture, with helpers that save a smart stack, tag a note and
// list a smart stack's ids. A failed save or query is recorded as a test failure and gives an
// empty result, so the test runs on without touching a missing value.
class SmartStackIndexTest : public stream_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    add_stack(kStackB, "off");
  }
  std::string save(SmartStackInput in) {
    auto r = smart_stack_upsert(store(), std::nullopt, in);
    EXPECT_TRUE(r) << r.error().display();
    return r ? r->stack.id : std::string();
  }
  void tag(const std::string& note_id, const std::string& name) {
    // The id comes from the lowercased name, "Work" giving "tag-work", and OR IGNORE lets a second
    // note use the same tag.
    exec("INSERT OR IGNORE INTO tags (id, name, created_at) VALUES ('tag-' || lower(?1), ?1, "
         "'2026-01-01T00:00:00.000Z')",
         {name});
    exec("INSERT INTO note_tags (note_id, tag_id) SELECT ?1, id FROM tags WHERE name = ?2", {note_id, name});
  }
  // The default `now` is a Wednesday, so its week runs from 9 to 16 March 2026.
  std::vector<std::string> index(const std::string& id, const std::string& now = "2026-03-11T12:00:00.000Z") {
    auto r = smart_stack_index_query(store(), id, local_now(now, 0));
    EXPECT_TRUE(r) << r.error().display();
    std::vector<std::string> out;
    if (!r) return out;
    EXPECT_EQ(r->stack_count, r->rows.size());
    EXPECT_EQ(r->filtered_count, r->rows.size());
    for (const auto& row : r->rows) out.push_back(row.id);
    return out;
  }

  // As a member it is set before SetUp and restored after TearDown; UTC matches the zero offset
  // that index() gives local_now.
  ScopedTimeZone tz_{"UTC0"};
};

TEST_F(SmartStackIndexTest, GathersLiveNotesOfActiveStacksPinnedFirst) {
  put_note("a-old", {.created_at = "2026-01-01T00:00:00.000Z"});
  put_note("b-new", {.created_at = "2026-01-03T00:00:00.000Z"}, kStackB);
  put_note("a-pinned", {.created_at = "2026-01-02T00:00:00.000Z", .pinned = true});
  // These two have the latest creation dates, so if either slipped through it would show up among
  // the newest notes.
  put_note("trashed", {.created_at = "2026-01-04T00:00:00.000Z", .deleted_at = "2026-02-01T00:00:00.000Z"});
  put_note("archived", {.created_at = "2026-01-04T00:00:00.000Z", .archived_at = "2026-02-01T00:00:00.000Z"});

  const std::string newest = save({.name = "All", .sort = StreamSort::newest});
  const std::string oldest = save({.name = "Old", .sort = StreamSort::oldest});
  // The pinned note was created between the other two, yet leads under both sorts; only the
  // unpinned ones change places.
  EXPECT_EQ(index(newest), (std::vector<std::string>{"a-pinned", "b-new", "a-old"}));
  EXPECT_EQ(index(oldest), (std::vector<std::string>{"a-pinned", "a-old", "b-new"}));

  // Archiving the stack hides its note although the note's own row is unchanged.
  exec("UPDATE stacks SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = ?1", {kStackB});
  EXPECT_EQ(index(newest), (std::vector<std::string>{"a-pinned", "a-old"}));

  auto r = smart_stack_index_query(store(), newest, local_now("2026-03-11T12:00:00.000Z", 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->filters, (StackFilters{StreamFilter::all, StreamSort::newest, std::nullopt}));
}

TEST_F(SmartStackIndexTest, FilterAndTagNarrowTheNotes) {
  put_note("todo-tagged", {.kind = "todo"});
  put_note("todo", {.created_at = "2026-01-02T00:00:00.000Z", .kind = "todo"});
  put_note("note-tagged", {});
  tag("todo-tagged", "Work");
  tag("note-tagged", "Work");

  const std::string todos = save({.name = "T", .filter = StreamFilter::todo});
  // The tag is saved as "WORK" while the notes carry "Work", so the match has to ignore case.
  const std::string work_todos = save({.name = "W", .filter = StreamFilter::todo, .tag = "WORK"});
  EXPECT_EQ(index(todos), (std::vector<std::string>{"todo", "todo-tagged"}));
  EXPECT_EQ(index(work_todos), std::vector<std::string>{"todo-tagged"});

  exec("DELETE FROM tags WHERE name = 'Work'");
  EXPECT_TRUE(index(work_todos).empty());
}

TEST_F(SmartStackIndexTest, PeriodIncludesItsStartAndExcludesItsEnd) {
  put_note("before", {.created_at = "2026-03-08T23:59:59.999Z"});
  put_note("at-start", {.created_at = "2026-03-09T00:00:00.000Z"});
  put_note("inside", {.created_at = "2026-03-12T00:00:00.000Z"});
  put_note("at-end", {.created_at = "2026-03-16T00:00:00.000Z"});
  const std::string week = save({.name = "Week", .period = SmartPeriod::week, .sort = StreamSort::oldest});
  EXPECT_EQ(index(week), (std::vector<std::string>{"at-start", "inside"}));
  // The note at Monday 00:00 was left out of the week before and opens this one, so a note on the
  // boundary belongs to exactly one week.
  EXPECT_EQ(index(week, "2026-03-16T00:00:00.000Z"), std::vector<std::string>{"at-end"});
}

// Nothing is saved here, so the id has the usual prefix but the list lookup finds no entry and
// refuses it.
TEST_F(SmartStackIndexTest, UnknownIdIsRefused) {
  auto r = smart_stack_index_query(store(), "smart-missing", local_now("2026-03-11T12:00:00.000Z", 0));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(r.error().detail(), "invalid smart stack");
}

}  // namespace
}  // namespace quillory
