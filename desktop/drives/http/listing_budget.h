// ListingBudget: what the listings of one drive read between them during
// one part of a sync run, so that a drive which pages without end, or hands
// out pages of endless entries, costs every run a bounded amount of work and
// the other stacks wait a bounded time behind it. A listing that would pass
// the budget ends as a listing too long to read (page_trail.h); the first page
// of each listing is free of the page counts, so many short listings never
// spend them. A drive that hands out page after page of a few entries each is
// the common endless shape, and a real folder's pages come full: so pages
// holding few entries have a small budget of their own, and full ones are
// bounded by the entries they bring, which sit far above what one stack's
// folders hold. The sync worker renews the budget as each stack's sync, the
// drive's shared files, and each listing of a drive's stacks begin.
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
  // Pages after a listing's first: at a thousand entries a page, room for
  // the entries below.
  std::size_t pages = 4'200;
  // Two folders at a listing's own cap (drive_http.h).
  std::size_t entries = 4'000'000;
  // Pages after a listing's first that brought fewer than `thin_entries`
  // entries: a real folder's pages are full but for its last, and a drive
  // may now and then hand out a short one.
  std::size_t thin_pages = 50;
  std::size_t thin_entries = 100;
};

class ListingBudget {
 public:
  explicit ListingBudget(ListingBounds bounds = {}) : bounds_(bounds) {}

  [[nodiscard]] const ListingBounds& bounds() const { return bounds_; }
  // The run begins again with the whole budget.
  void renew();
  // A listing goes on to one more page after one that brought `brought`
  // entries; false once the run has read its pages, or its thin pages.
  [[nodiscard]] bool take_page(std::size_t brought);
  // Whether the thin pages are spent (what refused a page, when they are).
  [[nodiscard]] bool thin_spent() const { return thin_pages_ > bounds_.thin_pages; }
  // A listing takes `count` more entries; false once that passes the run's entries.
  [[nodiscard]] bool take_entries(std::size_t count);

 private:
  ListingBounds bounds_;
  std::atomic<std::size_t> pages_{0};
  std::atomic<std::size_t> thin_pages_{0};
  std::atomic<std::size_t> entries_{0};
};

}  // namespace quillory::desktop
