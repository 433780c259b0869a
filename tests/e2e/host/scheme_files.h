// The `theme` files as the test host serves them under /theme/<id>/<asset
// path>, read from the data folder. (Pictures go through the store, as the
// `attachment` scheme of the real shell does: see test_host.h.)
//
// Only the forms the scheme knows are served: a theme asset as
// "preview.png", "images/<name>.png|.webp" or "fonts/<name>.woff2" of an
// installed (not built-in) theme. Every folder and the file are opened
// without following links, sizes are capped, and the bytes must be of the
// kind the name claims. Every failure is the same empty 404 answer. Any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "tests/e2e/host/http_message.h"

namespace quillory::testhost {

// `rest` is the path after "/theme/", undecoded.
// `page_origin` is the one origin whose Origin header is echoed back.
[[nodiscard]] HttpResponse serve_theme_file(const std::filesystem::path& data_dir, const HttpRequest& request,
                                            std::string_view rest, std::string_view page_origin);

// "preview.png", "images/" + a PNG or WebP name, "fonts/" + a WOFF2 name,
// names of a-z, 0-9, "-" and "_", at most 120 bytes, no device names.
[[nodiscard]] bool theme_asset_path_ok(std::string_view path);

}  // namespace quillory::testhost
