// Detection with the fixed options of pasted text.
#include "core/capture/capture_detection.h"

namespace quillory {

Detection capture_detect_plain(std::string_view text, const DateTime& now) {
  const DetectionOptions options{.long_threshold = 400, .switches = KindSwitches{}};
  return detect_analyze(text, {}, options, now);
}

}  // namespace quillory
