// The drive durations tests use: retry waits in milliseconds (a Retry-After of
// "10" waits 10 ms, the random back-off stays under 1 and 2 ms), a short
// connect limit and request limits long enough for tens of megabytes under
// the sanitizers.
#pragma once

#include <chrono>

#include "desktop/drives/http/drive_http.h"

namespace quillory::desktop::testing {

inline DriveDurations fast_durations() {
  return DriveDurations{.first_backoff = std::chrono::milliseconds(1),
                        .second_backoff = std::chrono::milliseconds(2),
                        .connect_timeout = std::chrono::milliseconds(2000),
                        .request_timeout = std::chrono::milliseconds(20000),
                        .retry_after_unit = std::chrono::milliseconds(1),
                        .content_timeout = std::chrono::milliseconds(20000)};
}

}  // namespace quillory::desktop::testing
