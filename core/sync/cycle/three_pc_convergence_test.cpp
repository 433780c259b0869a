// Three PCs on one drive folder with two synced stacks: a seeded random
// script of user actions with runs in random order, some at once on their own
// threads, then runs until nothing changes. Besides single actions the script
// races PCs on one note (a purge against an archive or trash, an edit before a
// purge, a trash against a body edit and a tag edit) and lets passes stop
// between their order and head files. With drive failures, some runs also
// have one drive call fail, a failing write landing half the time. Every PC
// must end with the same notes, stacks and orders (every live note at the same
// manual rank, so in the same place), every edit's marker must survive on
// every PC unless its note was purged, and no note nobody purged may be
// missing.
//
// Seeds 1 to 3 run by default, with and without drive failures.
// QUILLORY_SYNC_SEEDS=<n> adds seeds 1000 to 1000+n-1 of both, read when the
// test program lists its tests, so run them with the program itself:
// QUILLORY_SYNC_SEEDS=200 build/release/core/sync/cycle/sync_cycle_tests
// --gtest_filter='LongSeeds/*' (`make bench` does). QUILLORY_SYNC_TRACE=1
// prints every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "core/sync/cycle/sync_convergence_fixture.h"

namespace quillory::sync_run_test {
namespace {

// How many seeds past the default ones QUILLORY_SYNC_SEEDS asks for.
std::uint32_t long_seed_count() {
  const char* wanted = std::getenv("QUILLORY_SYNC_SEEDS");
  return wanted == nullptr ? 0 : static_cast<std::uint32_t>(std::strtoul(wanted, nullptr, 10));
}

struct Script {
  std::uint32_t seed;
  bool drive_failures;
};

std::string script_name(const ::testing::TestParamInfo<Script>& info) {
  return "Seed" + std::to_string(info.param.seed) + (info.param.drive_failures ? "WithDriveFailures" : "");
}

std::vector<Script> scripts(std::uint32_t first, std::uint32_t count) {
  std::vector<Script> out;
  for (std::uint32_t seed = first; seed < first + count; ++seed) {
    out.push_back({seed, false});
    out.push_back({seed, true});
  }
  return out;
}

class ThreePcConvergenceTest : public SyncConvergenceTest, public ::testing::WithParamInterface<Script> {
 protected:
  // For following a failing seed: what each PC and the drive hold of every
  // note that not all PCs hold alike.
  void dump_differing(const std::vector<Pc*>& pcs) {
    std::set<std::string> ids;
    for (Pc* pc : pcs) {
      for (const auto& line : picture_of(*pc).notes) ids.insert(line.substr(0, 26));
    }
    for (const auto& id : ids) {
      std::set<std::string> lines;
      for (Pc* pc : pcs) {
        for (const auto& line : picture_of(*pc).notes) {
          if (line.starts_with(id)) lines.insert(line);
        }
        if (std::ranges::none_of(picture_of(*pc).notes, [&](const std::string& l) { return l.starts_with(id); })) {
          lines.insert("absent");
        }
      }
      if (lines.size() < 2) continue;
      std::cerr << "note " << id << '\n';
      for (Pc* pc : pcs) {
        std::cerr << " pc " << pc->device() << '\n';
        for (const auto& row : texts(*pc, "SELECT stack_id || ' ' || coalesce(file_ref, '-') || ' ' || base FROM sync_note WHERE note_id = ?1", {id}))
          std::cerr << "  base " << row << '\n';
        for (const auto& row : texts(*pc, "SELECT op || ' ' || modified_at FROM change_log WHERE note_id = ?1", {id}))
          std::cerr << "  log " << row << '\n';
      }
      for (const auto& f : drive_files()) {
        if (f.find(id) != std::string::npos) std::cerr << " drive " << f << '\n';
      }
    }
    for (Pc* pc : pcs) {
      for (const auto& row : texts(*pc, "SELECT stack_id || ' ' || head_seq || ' ' || cursors FROM sync_stack"))
        std::cerr << "cursors " << pc->device() << ' ' << row << '\n';
    }
    for (const auto& f : drive_files()) {
      if (!f.ends_with("head.json")) continue;
      std::ifstream in(drive_root() / f);
      std::cerr << "file " << f << ' ' << std::string(std::istreambuf_iterator<char>(in), {}) << '\n';
    }
  }
};

TEST_P(ThreePcConvergenceTest, RandomScriptConvergesWithNoEditLost) {
  const Script script = GetParam();
  SCOPED_TRACE("seed " + std::to_string(script.seed) + (script.drive_failures ? " with drive failures" : ""));
  std::mt19937 rng(script.seed);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  release_held_ = true;
  std::vector<Pc*> pcs{&add_two_stack_pc(), &add_two_stack_pc(), &add_two_stack_pc()};
  for (Pc* pc : pcs) {
    for (int i = 0; i < 3; ++i) create_marked(*pc, kSyncedStacks[pick(2)]);
  }

  for (int step = 0; step < 60; ++step) {
    if (pick(4) != 0) {
      switch (pick(10)) {
        case 0:
          random_race(pcs, rng);
          break;
        case 1:
          reorder_then_stop_before_head(*pcs[pick(pcs.size())], rng);
          break;
        default:
          random_action(*pcs[pick(pcs.size())], rng);
          break;
      }
      continue;
    }
    std::vector<Pc*> order = pcs;
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(1 + pick(order.size()));
    if (order.size() > 1 && pick(2) == 0) {
      std::vector<std::thread> at_once;
      if (std::getenv("QUILLORY_SYNC_TRACE") != nullptr) std::cerr << "runs at once\n";
      for (Pc* pc : order) at_once.emplace_back([this, pc] { run_both(*pc); });
      for (auto& t : at_once) t.join();
    } else {
      for (Pc* pc : order) {
        if (script.drive_failures && pick(3) == 0) {
          run_with_a_failure(*pc, rng);
        } else {
          run_both(*pc);
        }
      }
    }
  }

  const bool settled = settle(pcs);
  if (!settled && std::getenv("QUILLORY_SYNC_TRACE") != nullptr) dump_differing(pcs);
  ASSERT_TRUE(settled) << "the PCs never settled";
  expect_same(pcs);
  expect_nothing_lost(pcs);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThreePcConvergenceTest, ::testing::ValuesIn(scripts(1, 3)), script_name);
INSTANTIATE_TEST_SUITE_P(LongSeeds, ThreePcConvergenceTest, ::testing::ValuesIn(scripts(1000, long_seed_count())),
                         script_name);

}  // namespace
}  // namespace quillory::sync_run_test
