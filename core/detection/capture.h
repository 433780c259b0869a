// Capture detection: what kind of note a captured text would become, which tags
// it would carry and whether it looks like a secret that belongs in the Vault.
// The core of the page's capture_detect command (the capture box, the Pop
// window). Reads the clock; otherwise pure; any thread may call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/detection/detect_options.h"
#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/time/time.h"

namespace quillory {

struct CaptureDetection {
  Kind kind = Kind::note;
  bool suggestVault = false;  // the text has secret-like spans
  std::vector<std::string> tags;
};

// `body_too_large` for html over 1,048,576 bytes; the long threshold is 400.
[[nodiscard]] Result<CaptureDetection> capture_detect_text(std::string_view html, const KindSwitches& switches);
// The same at a given "now".
[[nodiscard]] Result<CaptureDetection> capture_detect_text_at(std::string_view html, const KindSwitches& switches,
                                                              const DateTime& now);

}  // namespace quillory
