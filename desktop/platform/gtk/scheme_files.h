// What the "theme" scheme answers for one request, before any WebKit type is
// involved, so the rules can be tested on plain folders.
//
// It answers GET only, for the authority "localhost", without a query; any
// failure is one empty 404 answer that says nothing about the cause. Files
// are opened one folder at a time without following links, so a link planted
// in the data folder can never lead outside it.
//   theme://localhost/<id>/preview.png | images/<name>.png|.webp | fonts/<name>.woff2
// (The "attachment" scheme is answered through the store: desktop/app/attachment_scheme.h.)
// Pure apart from the file reads; any thread.
#pragma once

#include <filesystem>

#include "desktop/platform/scheme_answer.h"

namespace quillory::platform::gtk {

using platform::SchemeAnswer;
using platform::SchemeRequest;

// The installed theme's asset named by the request, from <themes_dir>/<id>/...
// Built-in ids, unknown path forms, files over their size limit (8 MiB for a
// picture, 4 MiB for a font) and bytes not of the kind the name claims are
// refused. The page's own origin in the Origin header is echoed back.
[[nodiscard]] SchemeAnswer theme_answer(const std::filesystem::path& themes_dir, const SchemeRequest& request);

}  // namespace quillory::platform::gtk
