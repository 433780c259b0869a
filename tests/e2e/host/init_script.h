// The per-window init script of the test host: defines the frozen
// `window.__QUILLORY_SHELL__` bridge (label, invoke, listen, convertFileSrc,
// deliver) over the host's HTTP routes, before any page script runs.
//
// Calls go as POST /w/<label>/ipc/<command> with the token header and resolve
// or reject by the envelope (a bytes answer comes as the body itself, typed
// application/octet-stream, and resolves with an ArrayBuffer); events arrive over GET /w/<label>/events, read
// with fetch() (EventSource cannot send the token) and handed to `deliver` as
// data. The label and token are baked in; both must be `token_text_ok`.
// The script also refuses new windows and navigation away from the page's
// origin, as a shell does. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory::testhost {

// 1 to 128 characters of A-Z, a-z, 0-9, "-" and "_".
[[nodiscard]] bool token_text_ok(std::string_view text);

[[nodiscard]] std::string init_script(std::string_view label, std::string_view token);

}  // namespace quillory::testhost
