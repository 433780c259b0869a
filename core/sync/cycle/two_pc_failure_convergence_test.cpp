// Two PCs on one drive folder with two synced stacks, one of them failing the
// k-th drive call of its runs for every k in turn, with every kind of drive
// error: the failed run reports the stop, deletes no local note and loses no
// edit it held, and the next clean runs of both PCs converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/sync/cycle/sync_convergence_fixture.h"

namespace quillory::sync_run_test {
namespace {

class TwoPcFailureConvergenceTest : public SyncConvergenceTest, public ::testing::WithParamInterface<DriveError> {};

TEST_P(TwoPcFailureConvergenceTest, EveryCallOfARunFailingInTurnLosesNothing) {
  const DriveError& kind = GetParam();
  Pc& a = add_two_stack_pc();
  Pc& b = add_two_stack_pc();
  const std::vector<Pc*> pcs{&a, &b};
  std::mt19937 rng(22);
  for (Pc* pc : pcs) {
    create_marked(*pc, kStack);
    create_marked(*pc, kSecondStack);
  }
  ASSERT_TRUE(settle(pcs));

  // Stops once k passes the number of calls the failing run made.
  constexpr std::size_t kMostCalls = 60;
  std::size_t k = 1;
  for (; k <= kMostCalls; ++k) {
    const std::string label = "call " + std::to_string(k) + " failing with " + std::string(drive_error_words(kind));
    SCOPED_TRACE(label);
    random_action(b, rng);
    run_both(b);
    random_action(a, rng);
    random_action(a, rng);

    const std::vector<std::string> ids_before = note_ids(a);
    const std::vector<std::string> lost_before = lost_markers(a);
    a.drive.fail_call(k, kind);
    std::vector<DriveError> stops;
    run_both(a, &stops);
    const std::size_t calls = a.drive.calls();
    a.drive.pass_all();

    for (const DriveError& stop : stops) EXPECT_EQ(stop, kind);
    const std::vector<std::string> ids_after = note_ids(a);
    EXPECT_TRUE(std::ranges::includes(ids_after, ids_before)) << "a local note was deleted";
    EXPECT_TRUE(std::ranges::includes(lost_before, lost_markers(a))) << "an edit was lost";
    EXPECT_EQ(count(a, "SELECT count(*) FROM notes n WHERE n.stack_id IN (?1, ?2) AND NOT EXISTS (SELECT 1 FROM "
                       "bodies b WHERE b.note_id = n.id)",
                    {kStack, kSecondStack}),
              0)
        << "a note without its body";

    ASSERT_TRUE(settle(pcs)) << "the PCs never settled";
    expect_same(pcs);
    for (Pc* pc : pcs) EXPECT_EQ(lost_markers(*pc), std::vector<std::string>{});
    if (HasFailure() || k > calls) break;
  }
  EXPECT_LT(k, kMostCalls) << "runs made more calls than the test walks through";
  EXPECT_GT(k, 10u) << "the failing runs made fewer calls than a pull and a push need";
}

INSTANTIATE_TEST_SUITE_P(EachKind, TwoPcFailureConvergenceTest, every_drive_error(), drive_error_case_name);

}  // namespace
}  // namespace quillory::sync_run_test
