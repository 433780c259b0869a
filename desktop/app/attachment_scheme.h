// What the "attachment" scheme answers for one request: the picture of a note
// by its hash, as the store allows it to be shown.
//
//   attachment://localhost/<64 lower-case hex digits>
//
// In order: the method is GET; the scheme is "attachment" and the authority
// exactly "localhost"; no query (nor fragment); the path is "/" and one
// segment, taken unchanged (no percent-decoding); state_attachment_resolve
// finds a visible picture with its file; the whole file is read. Then 200
// with Content-Type the row's mime, X-Content-Type-Options "nosniff" and
// Cache-Control "no-store". Every failure, and no AppState, is the one empty
// 404 answer. Nothing is logged.
// Threads: only threads that may block (the scheme's worker threads).
#pragma once

#include "desktop/app/app_state.h"
#include "desktop/platform/scheme_answer.h"

namespace quillory::desktop {

[[nodiscard]] platform::SchemeAnswer attachment_scheme_answer(AppState* app, const platform::SchemeRequest& request);

}  // namespace quillory::desktop
