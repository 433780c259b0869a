#include "desktop/drives/http/listing_budget.h"

namespace quillory::desktop {

void ListingBudget::renew() {
  pages_ = 0;
  thin_pages_ = 0;
  entries_ = 0;
}

bool ListingBudget::take_page(std::size_t brought) {
  if (brought < bounds_.thin_entries && thin_pages_.fetch_add(1) >= bounds_.thin_pages) return false;
  return pages_.fetch_add(1) < bounds_.pages;
}

// A page holds at most what a 16 MiB answer can, so the sum cannot wrap.
bool ListingBudget::take_entries(std::size_t count) { return entries_.fetch_add(count) + count <= bounds_.entries; }

}  // namespace quillory::desktop
