/*
 * Answers one request for a file of an installed theme with either its bytes or the shared 404.
 * The request is narrowed step by step: first its text, then the open store's themes folder, then
 * the file, so a malformed id or asset name is refused before the store or the disk is touched.
 */
#include "desktop/app/theme_scheme.h"

#include <algorithm>

#include "core/themes/ids/theme_ids.h"
#include "core/themes/installed/theme_asset_read.h"
#include "core/themes/package/theme_package.h"
#include "desktop/app/theme_accessors.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kThemeScheme = "theme";

// A header value of tabs and visible ASCII only.
bool header_text_ok(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

}  // namespace

platform::SchemeAnswer theme_scheme_answer(AppState* app, const platform::SchemeRequest& request,
                                           std::span<const std::string_view> page_origins) {
  using platform::SchemeAnswer;
  if (app == nullptr) return SchemeAnswer::not_found();
  const auto path = platform::scheme_request_path(request, kThemeScheme);
  if (!path) return SchemeAnswer::not_found();
  // The first slash ends the id, so "night/images/bg.png" splits into "night" and "images/bg.png";
  // later slashes stay in the asset part for the name rule.
  const std::size_t cut = path->find('/');
  if (cut == std::string_view::npos) return SchemeAnswer::not_found();
  const std::string_view id = path->substr(0, cut);
  const std::string_view asset = path->substr(cut + 1);
  if (!theme_id_is_valid(id) || !theme_asset_name_is_valid(asset)) return SchemeAnswer::not_found();

  const auto themes_dir = state_themes_dir(*app);
  if (!themes_dir) return SchemeAnswer::not_found();
  auto read = theme_asset_read(*themes_dir, id, asset);
  if (!read) return SchemeAnswer::not_found();

  SchemeAnswer answer = SchemeAnswer::found(std::move(read->content_type),
                                            std::vector<std::uint8_t>(read->bytes.begin(), read->bytes.end()));
  // An origin off the list still gets the asset, only without these headers. The text check keeps
  // line breaks out of the echoed value.
  if (request.origin && header_text_ok(*request.origin) &&
      std::ranges::find(page_origins, std::string_view(*request.origin)) != page_origins.end()) {
    answer.headers.emplace_back("Access-Control-Allow-Origin", *request.origin);
    answer.headers.emplace_back("Vary", "Origin");
  }
  return answer;
}

}  // namespace quillory::desktop
