// What the "attachment" and "theme" schemes answer for one request, before
// any WebKit type is involved, so the rules can be tested on plain folders.
//
// Both answer GET only, for the authority "localhost", without a query; any
// failure is one empty 404 answer that says nothing about the cause. Files
// are opened one folder at a time without following links, so a link planted
// in the data folder can never lead outside it.
//   attachment://localhost/<64 lower-case hex>    the stored picture
//   theme://localhost/<id>/preview.png | images/<name>.png|.webp | fonts/<name>.woff2
// Pure apart from the file reads; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::platform::gtk {

struct SchemeRequest {
  std::string method;
  std::string uri;                    // as the web view asked for it
  std::optional<std::string> origin;  // the request's Origin header
};

struct SchemeAnswer {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  [[nodiscard]] static SchemeAnswer not_found();
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// The picture named by the request, from <data_dir>/attachments/<h[0..2]>/<h>.
// Stand-in until the store resolves pictures: any stored file whose bytes are
// a PNG, JPEG, GIF or WebP picture is served.
[[nodiscard]] SchemeAnswer attachment_answer(const std::filesystem::path& data_dir, const SchemeRequest& request);

// The installed theme's asset named by the request, from <themes_dir>/<id>/...
// Built-in ids, unknown path forms, files over their size limit (8 MiB for a
// picture, 4 MiB for a font) and bytes not of the kind the name claims are
// refused. The page's own origin in the Origin header is echoed back.
[[nodiscard]] SchemeAnswer theme_answer(const std::filesystem::path& themes_dir, const SchemeRequest& request);

}  // namespace quillory::platform::gtk
