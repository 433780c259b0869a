// Three PCs on one drive folder with two synced stacks: a seeded random
// script of user actions with runs in random order, some at once on their own
// threads, then runs until nothing changes. Every PC must end with the same
// notes, stacks and orders (every live note at the same manual rank, so in the
// same place), and every edit's marker must survive on every PC.
//
// Three seeds run by default. QUILLORY_SYNC_SEEDS=<n> adds seeds 1000 to
// 1000+n-1, read when the test program lists its tests, so run them with the
// program itself: QUILLORY_SYNC_SEEDS=200 build/asan/core/sync/cycle/sync_cycle_tests
// --gtest_filter='LongSeeds/*'. QUILLORY_SYNC_TRACE=1 prints every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/sync/cycle/sync_convergence_fixture.h"

namespace quillory::sync_run_test {
namespace {

// How many seeds past the default ones QUILLORY_SYNC_SEEDS asks for.
std::uint32_t long_seed_count() {
  const char* wanted = std::getenv("QUILLORY_SYNC_SEEDS");
  return wanted == nullptr ? 0 : static_cast<std::uint32_t>(std::strtoul(wanted, nullptr, 10));
}

class ThreePcConvergenceTest : public SyncConvergenceTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ThreePcConvergenceTest, RandomScriptConvergesWithNoEditLost) {
  const std::uint32_t seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  std::vector<Pc*> pcs{&add_two_stack_pc(), &add_two_stack_pc(), &add_two_stack_pc()};
  for (Pc* pc : pcs) {
    for (int i = 0; i < 3; ++i) create_marked(*pc, kSyncedStacks[pick(2)]);
  }

  for (int step = 0; step < 60; ++step) {
    if (pick(4) != 0) {
      random_action(*pcs[pick(pcs.size())], rng);
      continue;
    }
    std::vector<Pc*> order = pcs;
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(1 + pick(order.size()));
    if (order.size() > 1 && pick(2) == 0) {
      std::vector<std::thread> at_once;
      for (Pc* pc : order) at_once.emplace_back([this, pc] { run_both(*pc); });
      for (auto& t : at_once) t.join();
    } else {
      for (Pc* pc : order) run_both(*pc);
    }
  }

  ASSERT_TRUE(settle(pcs)) << "the PCs never settled";
  expect_same(pcs);
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    EXPECT_EQ(lost_markers(*pcs[i]), std::vector<std::string>{}) << "on PC " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThreePcConvergenceTest, ::testing::Values(1u, 2u, 3u));
INSTANTIATE_TEST_SUITE_P(LongSeeds, ThreePcConvergenceTest, ::testing::Range(1000u, 1000u + long_seed_count()));

}  // namespace
}  // namespace quillory::sync_run_test
