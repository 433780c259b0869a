// The days whose tip prompt the page showed during this run of the program.
//
//   run.record(14);                  // before the store is asked
//   if (run.covers(due)) due = none; // a day shown, or a later one, hides it
//
// Never saved: it keeps one run from offering a prompt twice whatever the
// store says (a store write that failed included). Threads: any; each call
// takes the one mutex briefly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillory::desktop {

class TipPromptRun {
 public:
  void record(std::uint32_t day) {
    std::lock_guard lock(mutex_);
    shown_.push_back(day);
  }
  // Whether a day at or after `day` was shown in this run.
  [[nodiscard]] bool covers(std::uint32_t day) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(shown_, [day](std::uint32_t d) { return d >= day; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> shown_;
};

}  // namespace quillory::desktop
