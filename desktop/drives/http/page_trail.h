// PageTrail: the guard of one paged listing against a service that never
// stops paging. Before the listing follows a next-page token (Google Drive)
// or next link (OneDrive) it offers it here: one already followed in the
// same listing, or one past the page cap that no real folder comes near,
// ends the listing as a failed read with a warning under
// "quillory_desktop_lib::drives::http".
//
//   PageTrail trail(http, op);
//   for (;;) { ...read a page...; if (!next) break;
//              if (auto stop = trail.follow(*next); !stop) return std::unexpected(stop.error()); }
//
// One trail per listing, on one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "desktop/drives/http/drive_http.h"

namespace quillory::desktop {

class PageTrail {
 public:
  PageTrail(const DriveHttp& http, DriveOp op) : http_(http), op_(op) {}

  // Nothing when the listing may go on to `next`; else Failed, logged.
  [[nodiscard]] DriveStatus follow(std::string_view next);

 private:
  const DriveHttp& http_;
  DriveOp op_;
  std::unordered_set<std::string> seen_;
  std::size_t pages_ = 1;
};

}  // namespace quillory::desktop
