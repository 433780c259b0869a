// The areas a stack run's report announces and whether its drive runs again.
#include "desktop/sync_worker/run_report_reading.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quillory::desktop {
namespace {

std::vector<Area> areas_of(const SyncRunReport& r) {
  // The list is held in a local because the span looks into it; the vector copies the areas out
  // before it goes. Comparing vectors makes the order count as well as the members.
  const AreaList list = run_report_areas(r);
  return {list.span().begin(), list.span().end()};
}

// One row: a change made to a default report, and what both functions must then answer.
struct Case {
  const char* what;
  std::function<void(SyncRunReport&)> fill;
  std::vector<Area> areas;
  bool runs_again;
};

TEST(RunReportReading, AnnouncesWhatChangedHereAndRunsAgainOnlyWhenSomethingMoved) {
  const std::vector<Case> cases = {
      {"nothing", [](SyncRunReport&) {}, {}, false},
      {"notes only written", [](SyncRunReport& r) { r.notes_written = 3; }, {}, false},
      {"notes fetched and kept out", [](SyncRunReport& r) { r.notes_fetched = 2; }, {}, false},
      {"notes taken in", [](SyncRunReport& r) { r.notes_and_tags_changed = true; }, {Area::notes, Area::tags}, false},
      {"a picture received", [](SyncRunReport& r) { r.pictures_received = 1; }, {Area::notes}, false},
      {"a note arrived sealed", [](SyncRunReport& r) { r.sealed_arrivals = {"n"}; }, {Area::notes, Area::vault},
       false},
      {"the stack's row changed", [](SyncRunReport& r) { r.stack_changed = true; }, {Area::stacks}, false},
      {"more to fetch after writing only",
       [](SyncRunReport& r) {
         r.more_to_fetch = true;
         // Writing counts as movement, so the drive runs again although there is no area to
         // announce.
         r.notes_written = 4;
       },
       {},
       true},
      {"more to fetch after moving nothing", [](SyncRunReport& r) { r.more_to_fetch = true; }, {}, false},
      {"more to fetch after fetching",
       [](SyncRunReport& r) {
         r.more_to_fetch = true;
         // Fetching alone is enough to run again, even with nothing taken in.
         r.notes_fetched = 1;
       },
       {},
       true},
      {"more to fetch after taking notes in",
       [](SyncRunReport& r) {
         r.more_to_fetch = true;
         // Both counts stay zero here, so the changed flag alone must bring the second run.
         r.notes_and_tags_changed = true;
       },
       {Area::notes, Area::tags},
       true},
      {"fetched without more to fetch", [](SyncRunReport& r) { r.notes_fetched = 5; }, {}, false},
  };
  for (const Case& c : cases) {
    // A fresh report for each row keeps one row's fields out of the next. The checks do not stop
    // the loop, and the row's text tells which one failed.
    SyncRunReport r;
    c.fill(r);
    EXPECT_EQ(areas_of(r), c.areas) << c.what;
    EXPECT_EQ(run_report_runs_again(r), c.runs_again) << c.what;
  }
}

}  // namespace
}  // namespace quillory::desktop
