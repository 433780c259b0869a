/*
 * Tests a listing against its own caps first and the budget shared by the drive's listings second,
 * so a refusal by its own caps takes nothing from the others. Each page goes through hold before
 * follow, because follow passes the entry count that hold kept to the budget. Every refusal is
 * logged and returned through stop.
 */
#include "desktop/drives/http/page_trail.h"

#include "core/crypto/sha256.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

DriveError PageTrail::stop(std::string_view why) const {
  log_warn(kLogDrives, std::string(http_.name()) + ": " + std::string(drive_op_name(op_)) + std::string(why));
  return DriveError::listing_too_long(drive_failed(http_, op_).message);
}

DriveStatus PageTrail::hold(std::size_t count) {
  const DriveHttpSettings& s = http_.settings();
  // held_ never exceeds most_entries, so the subtraction cannot wrap, as held_ + count might. With
  // a cap of 100 and 90 held, 10 more fit and 11 do not.
  if (count > s.most_entries - held_) {
    return std::unexpected(stop(" would hold more than " + std::to_string(s.most_entries) + " entries, so it stops"));
  }
  if (s.run_listings && !s.run_listings->take_entries(count)) {
    return std::unexpected(stop(" would pass the " + std::to_string(s.run_listings->bounds().entries) +
                                " entries the drive's listings may read in one sync run, so it stops"));
  }
  held_ += count;
  last_page_ = count;
  return {};
}

DriveStatus PageTrail::follow(std::string_view next) {
  const DriveHttpSettings& s = http_.settings();
  if (pages_ >= s.most_pages) {
    return std::unexpected(stop(" read " + std::to_string(pages_) + " pages and the drive offered more, so it stops"));
  }
  // insert reports false for a digest already present, which catches loops of any length: after A
  // and B, a second A ends the listing.
  if (!seen_.insert(sha256_digest(next)).second) {
    return std::unexpected(stop("'s next page was one it had read, so it stops"));
  }
  if (s.run_listings && !s.run_listings->take_page(last_page_)) {
    const ListingBounds& b = s.run_listings->bounds();
    if (s.run_listings->thin_spent()) {
      return std::unexpected(stop(" would pass the " + std::to_string(b.thin_pages) + " further pages of fewer than " +
                                  std::to_string(b.thin_entries) +
                                  " entries the drive's listings may read in one sync run, so it stops"));
    }
    return std::unexpected(stop(" would pass the " + std::to_string(b.pages) +
                                " further pages the drive's listings may read in one sync run, so it stops"));
  }
  ++pages_;
  return {};
}

}  // namespace quillory::desktop
