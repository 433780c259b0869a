#include "desktop/drives/http/page_trail.h"

#include "desktop/logging/log.h"

namespace quillory::desktop {

DriveStatus PageTrail::follow(std::string_view next) {
  const std::string who = std::string(http_.name()) + ": " + std::string(drive_op_name(op_));
  if (pages_ >= http_.settings().most_pages) {
    log_warn(kLogDrives, who + " read " + std::to_string(pages_) + " pages and the drive offered more, so it stops");
    return std::unexpected(drive_failed(http_, op_));
  }
  if (!seen_.emplace(next).second) {
    log_warn(kLogDrives, who + "'s next page was one it had read, so it stops");
    return std::unexpected(drive_failed(http_, op_));
  }
  ++pages_;
  return {};
}

}  // namespace quillory::desktop
