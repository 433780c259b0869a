// The pull's bookkeeping of the user's deletion answers and of what it
// settled: right for a few notes, and at a cost per note that does not grow
// with tens of thousands of them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/sync/cycle/pull_apply.h"
#include "core/sync/cycle/pull_prepare.h"

namespace quillory {
namespace {

std::string id_of(int n) {
  std::string digits = std::to_string(n);
  return "01HZZZZZZZZZZZZZZZZ" + std::string(7 - digits.size(), '0') + digits;
}

NoteFile tombstone(int n) {
  NoteFile file;
  file.id = id_of(n);
  file.lifecycle.value.tombstone = true;
  return file;
}

// Loose enough for any loaded machine; the old look-ups took minutes.
constexpr auto kLongest = std::chrono::seconds{60};

TEST(PullAnswers, AnsweredNotesAreNoCandidatesHoweverManyTheUserAnswered) {
  DevicePull pull;
  pull.device = "01HZZZZZZZZZZZZZZZZZZZZPCB";
  for (int n = 0; n < 4; ++n) pull.notes.push_back(tombstone(n));
  const DeletionAnswer few{.keep = {id_of(0)}, .release = {id_of(1)}};
  const auto some = sync_pull_removal_candidates({pull}, few);
  EXPECT_EQ(some.size(), 2U);
  EXPECT_TRUE(some.contains(id_of(2)) && some.contains(id_of(3)));

  // 20,000 tombstones of notes the user has not answered for, beside 40,000 answered ones.
  constexpr int kMany = 20'000;
  DevicePull many;
  many.device = pull.device;
  DeletionAnswer answered;
  for (int n = 0; n < kMany; ++n) {
    many.notes.push_back(tombstone(n));
    answered.keep.push_back(id_of(100'000 + n));
    answered.release.push_back(id_of(200'000 + n));
  }
  const auto started = std::chrono::steady_clock::now();
  const auto candidates = sync_pull_removal_candidates({many}, answered);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongest);
  EXPECT_EQ(candidates.size(), static_cast<std::size_t>(kMany));
}

TEST(PullAnswers, SettledNotesAreRecordedOnceHoweverManyArrive) {
  PullApplied applied;
  SyncRunReport report;
  report.sealed_arrivals = {id_of(0)};  // from the pass's first pull
  const PullRecord kept{id_of(1), ApplyOutcome{apply_outcome::LocalKept{}}};
  const PullRecord large{id_of(1), ApplyOutcome{apply_outcome::TooLarge{}}};
  sync_pull_record(applied, report, NoteBatchApplied{.records = {kept, large, kept}, .sealed = {id_of(0), id_of(2)}});
  sync_pull_record(applied, report, NoteBatchApplied{.records = {kept}, .sealed = {id_of(2)}});
  EXPECT_EQ(applied.records, (std::vector<PullRecord>{kept, large}));
  EXPECT_EQ(report.sealed_arrivals, (std::vector<std::string>{id_of(0), id_of(2)}));

  // 40,000 notes that arrived sealed and 40,000 left for a later pull, in one batch.
  constexpr int kMany = 40'000;
  NoteBatchApplied batch;
  for (int n = 0; n < kMany; ++n) {
    batch.sealed.push_back(id_of(100'000 + n));
    batch.records.push_back(PullRecord{id_of(200'000 + n), ApplyOutcome{apply_outcome::LocalKept{}}});
  }
  const auto started = std::chrono::steady_clock::now();
  sync_pull_record(applied, report, batch);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongest);
  EXPECT_EQ(report.sealed_arrivals.size(), static_cast<std::size_t>(kMany) + 2);
  EXPECT_EQ(applied.records.size(), static_cast<std::size_t>(kMany) + 2);
}

}  // namespace
}  // namespace quillory
