// The test host's stand-in for another PC's Vault key arriving through a
// drive's shared file: POST /control/drive-key {"passphrase", "own"?,
// "quiet"?} makes a new Vault key under that passphrase, stores it as the
// drive's copy (from this PC's own device id with "own": true, else from
// another PC's) and announces the area vault, as a sync pass that found it
// would; with "quiet": true the announcement has not arrived yet. Answers
// {"ok":true,"value":{"keyId"}}. Any thread that may block.
#pragma once

#include <string_view>

#include "desktop/backend/backend.h"
#include "tests/e2e/host/http_message.h"

namespace quillory::testhost {

inline constexpr std::string_view kDriveKeyRoute = "/control/drive-key";

// Every request must carry the host's token, as the host's own routes do.
[[nodiscard]] HttpResponse drive_key_control(desktop::Backend& backend, std::string_view token,
                                             const HttpRequest& request);

}  // namespace quillory::testhost
