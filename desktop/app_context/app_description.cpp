/*
 * Builds the program's description from fixed values, with the page store as its only input. Two
 * small parsers split the version and the development address out of their text constants and rely
 * on the fixed form of those. The window icon is computed pixel by pixel, so no image file is read
 * for it.
 */
#include "desktop/app_context/app_description.h"

#include <algorithm>
#include <charconv>

#include "desktop/app_context/content_policy.h"

namespace quillory::app_context {
namespace {

constexpr std::string_view kVersionText = "0.1.0";
constexpr std::string_view kDevUrl = "http://localhost:1420";
constexpr int kIconSide = 32;

// Both inputs are constants of this file that always parse.
Version parse_version(std::string_view text) {
  Version v;
  std::uint32_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (auto* part : parts) {
    // Parsing stops at the dot and the next line steps over it. "0.1.0" gives 0, 1 and 0; after
    // the last part `next` equals `end`, and `at` stays there.
    auto [next, ec] = std::from_chars(at, end, *part);
    at = next < end ? next + 1 : end;
  }
  return v;
}

void parse_dev_url(std::string_view url, BuildSettings& build) {
  auto scheme_end = url.find("://");
  build.dev_url_scheme = std::string(url.substr(0, scheme_end));
  // The 3 skips "://", leaving "localhost:1420", which splits at the colon into host and port
  // 1420. The constant must therefore name a port.
  auto rest = url.substr(scheme_end + 3);
  auto colon = rest.find(':');
  build.dev_url_host = std::string(rest.substr(0, colon));
  auto port = rest.substr(colon + 1);
  std::from_chars(port.data(), port.data() + port.size(), build.dev_url_port);
}

// A plain rounded square in the paper colour, transparent at the corners.
std::vector<std::uint8_t> default_icon() {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kIconSide * kIconSide * 4));
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // dx and dy are above 0 only within 4 pixels of an edge, so only corners can fail the circle
      // test. Pixel (0,0) gives 16 + 16 = 32, above 16, and is transparent; (0,4) gives 16 + 0 and
      // is painted.
      int dx = std::max({0, 4 - x, x - (kIconSide - 5)});
      int dy = std::max({0, 4 - y, y - (kIconSide - 5)});
      bool inside = dx * dx + dy * dy <= 16;
      auto* px = &rgba[static_cast<std::size_t>((y * kIconSide + x) * 4)];
      px[0] = 0xF5, px[1] = 0xC5, px[2] = 0x42, px[3] = inside ? 0xFF : 0x00;
    }
  }
  return rgba;
}

WindowDescription main_window() {
  // Settings not assigned here keep the defaults of WindowDescription, so the window starts hidden
  // and without system decorations.
  WindowDescription w;
  w.label = std::string(kMainWindowLabel);
  w.page = "index.html";
  w.title = "Quillory";
  w.inner_size = {1180, 760};
  w.min_inner_size = {900, 600};
  return w;
}

}  // namespace

std::string Version::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

const WindowDescription* AppDescription::find_window(std::string_view label) const {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowDescription& w) { return w.label == label; });
  // The pointer leads into `windows`, so it is valid only while that vector is neither changed nor
  // destroyed.
  return it == windows.end() ? nullptr : &*it;
}

AppDescription build_app_description(const EmbeddedAssets& page_store) {
  AppDescription d;
  d.product_name = "Quillory";
  d.identifier = "com.tallowmere.quillory";
  d.package = {"quillory-desktop", "Quillory desktop shell", {"Tallowmere"}};
  d.windows.push_back(main_window());
  d.version = parse_version(kVersionText);
  parse_dev_url(kDevUrl, d.build);
  d.build.page_dist_dir = "../dist";
  d.csp = std::string(kContentSecurityPolicy);
  d.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  d.default_window_icon = default_icon();
  d.page_store = &page_store;
  return d;
}

}  // namespace quillory::app_context
