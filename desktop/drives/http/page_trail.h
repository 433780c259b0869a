// PageTrail: the guard of one paged listing against a service that never
// stops paging or hands out entries without end. Before the listing keeps a
// page's entries it offers their count here, and before it follows a
// next-page token (Google Drive) or next link (OneDrive) it offers that.
// Entries past the listing's cap or the run's budget (listing_budget.h), a
// page past the page cap or the run's budget, or a next page already
// followed in the same listing end the listing as a listing too long to
// read (DriveErrorKind::listing_too_long, "{provider}: list failed") with a
// warning under "quillory_desktop_lib::drives::http"; so a listing never
// holds more than its cap of entries.
//
//   PageTrail trail(http, op);
//   for (;;) { ...read a page...;
//              if (auto held = trail.hold(page.size()); !held) return std::unexpected(held.error());
//              ...keep the page's entries...; if (!next) break;
//              if (auto stop = trail.follow(*next); !stop) return std::unexpected(stop.error()); }
//
// One trail per listing, on one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "desktop/drives/http/drive_http.h"

namespace quillory::desktop {

class PageTrail {
 public:
  PageTrail(const DriveHttp& http, DriveOp op) : http_(http), op_(op) {}

  // Nothing when the listing may keep `count` more entries; else listing_too_long, logged.
  [[nodiscard]] DriveStatus hold(std::size_t count);
  // Nothing when the listing may go on to `next`; else listing_too_long, logged.
  [[nodiscard]] DriveStatus follow(std::string_view next);

 private:
  [[nodiscard]] DriveError stop(std::string_view why) const;

  const DriveHttp& http_;
  DriveOp op_;
  // Digests of the next pages followed: a drive's tokens may be long.
  std::set<std::array<std::uint8_t, 32>> seen_;
  std::size_t pages_ = 1;
  std::size_t held_ = 0;
  std::size_t last_page_ = 0;  // the entries the page held last brought
};

}  // namespace quillory::desktop
