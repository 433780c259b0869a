// ListingBudget: what the listings of one drive read between them during
// one part of a sync run, so that a drive which pages without end, or hands
// out pages of endless entries, costs every run a bounded amount of work and
// the other drive's stacks wait a bounded time behind it. A listing that would
// pass the budget ends as a failed read (page_trail.h); the first page of each
// listing is free of the page count, so many short listings never spend it.
// The sync worker renews the budget as each drive's part of a run, and each
// listing of a drive's stacks, begins.
//
//   auto budget = std::make_shared<ListingBudget>();
//   settings.http.run_listings = budget;   // every listing of the drive draws on it
//   budget->renew();                       // a new run
//
// Threads: any; the counts are atomic.
#pragma once

#include <atomic>
#include <cstddef>

namespace quillory::desktop {

struct ListingBounds {
  // Far above what the folders of one run hold (a thousand entries a page).
  std::size_t pages = 2'000;
  std::size_t entries = 1'000'000;
};

class ListingBudget {
 public:
  explicit ListingBudget(ListingBounds bounds = {}) : bounds_(bounds) {}

  [[nodiscard]] const ListingBounds& bounds() const { return bounds_; }
  // The run begins again with the whole budget.
  void renew();
  // A listing goes on to one more page; false once the run has read its pages.
  [[nodiscard]] bool take_page();
  // A listing takes `count` more entries; false once that passes the run's entries.
  [[nodiscard]] bool take_entries(std::size_t count);

 private:
  ListingBounds bounds_;
  std::atomic<std::size_t> pages_{0};
  std::atomic<std::size_t> entries_{0};
};

}  // namespace quillory::desktop
