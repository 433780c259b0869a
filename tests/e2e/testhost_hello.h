// The test host's system sign-in unlock: the program's native component over a fake
// user verifier, whose answer a test sets with
//   POST /control/hello {"verdict": "authorized" | "dismissed" | "denied" | "unavailable"}
// (authorized at first). The secrets go to the Secret Service on the session
// bus the host was started with (a test starts its own); the window question
// finds the main window shown. Any thread.
#pragma once

#include <memory>
#include <string_view>

#include "desktop/backend/backend.h"
#include "tests/e2e/host/http_message.h"

namespace quillory::testhost {

inline constexpr std::string_view kHelloRoute = "/control/hello";

class FakeHelloVerifier;

// Puts the fake in as the back end's Hello host; keep the answer for the route.
[[nodiscard]] std::shared_ptr<FakeHelloVerifier> hello_use_fake(desktop::Backend& backend);

// Every request must carry the host's token, as the host's own routes do.
[[nodiscard]] HttpResponse hello_control(FakeHelloVerifier& verifier, std::string_view token,
                                         const HttpRequest& request);

}  // namespace quillory::testhost
