// What the "theme" scheme answers for one request: an asset of an installed
// theme of the open store, for the style sheets of installed themes.
//
//   theme://localhost/<id>/preview.png | images/<file> | fonts/<file>
//
// In order: the method is GET; the scheme is "theme" and the authority
// exactly "localhost"; no query (nor fragment); the path is "/" + id + "/" +
// asset path, taken unchanged (no percent-decoding); the id passes the theme
// id rule and the asset path the asset-name rule; the open store's themes
// folder (no open store: 404); theme_asset_read
// (core/themes/installed/theme_asset_read.h). Then 200 with Content-Type,
// X-Content-Type-Options "nosniff" and Cache-Control "no-store", and, when
// the request's Origin is exactly one of `page_origins`,
// Access-Control-Allow-Origin with it and Vary "Origin". Every failure, and
// no AppState, is the one empty 404 answer. Nothing is logged.
// Threads: only threads that may block (the scheme's worker threads).
#pragma once

#include <span>
#include <string_view>

#include "desktop/app/app_state.h"
#include "desktop/platform/scheme_answer.h"

namespace quillory::desktop {

// `page_origins`: the origins under which the shell serves the page.
[[nodiscard]] platform::SchemeAnswer theme_scheme_answer(AppState* app, const platform::SchemeRequest& request,
                                                         std::span<const std::string_view> page_origins);

}  // namespace quillory::desktop
