/*
 * Turns one theme request into an answer: theme_answer cuts the path into a theme id and an asset,
 * picks the folder steps and the content type by the asset's form, and has open_beneath open the
 * file. The open descriptor then passes through read_capped and a check of the leading bytes
 * before the bytes move into the answer. Every refusal along the way ends in the same not_found
 * answer, and nothing is kept between calls.
 */
#include "desktop/platform/gtk/scheme_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "core/themes/ids/theme_ids.h"
#include "desktop/platform/gtk/scheme_origins.h"

namespace quillory::platform::gtk {

namespace {


// Opens <base>/<parts...>, every step without following a link; the last
// part must be a regular file.
UniqueFd open_beneath(const std::filesystem::path& base, std::initializer_list<std::string_view> parts) {
  // The base folder itself may be reached through a link; only the parts below it are held to
  // O_NOFOLLOW.
  UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return UniqueFd(-1);
  std::size_t left = parts.size();
  for (std::string_view part : parts) {
    const std::string name(part);
    // O_NOFOLLOW guards only the last component of a path, so a part holding a slash would let one
    // openat walk through a link in the middle.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return UniqueFd(-1);
    --left;
    // For {id, "images", "grain.png"} `left` is 2, 1, then 0: the first two steps must be folders,
    // and the last opens with O_NONBLOCK so that a FIFO without a writer cannot stall the call
    // before fstat refuses it.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (left > 0 ? O_DIRECTORY : O_NONBLOCK);
    UniqueFd next(::openat(dir.get(), name.c_str(), flags));
    if (!next.ok()) return UniqueFd(-1);
    dir = std::move(next);
  }
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd(-1);
  return dir;
}

// The whole file, when it holds at most `cap` bytes and kept its size while
// it was read.
std::optional<std::vector<std::uint8_t>> read_capped(const UniqueFd& fd, std::size_t cap) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_size < 0 || static_cast<std::size_t>(st.st_size) > cap) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (fd_read_all(fd.get(), static_cast<std::size_t>(st.st_size), cap, bytes) != FdReadEnd::whole ||
      bytes.size() != static_cast<std::size_t>(st.st_size)) {
    return std::nullopt;
  }
  return bytes;
}

bool starts(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view magic) {
  if (b.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    // Plain char may be signed, so without the cast '\x89' could be negative and never equal the
    // byte 137.
    if (b[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

bool is_png(const std::vector<std::uint8_t>& b) { return starts(b, 0, "\x89PNG\r\n\x1a\n"); }
// Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
bool is_webp(const std::vector<std::uint8_t>& b) { return starts(b, 0, "RIFF") && starts(b, 8, "WEBP"); }
bool is_woff2(const std::vector<std::uint8_t>& b) { return starts(b, 0, "wOF2"); }

// A portable lower-case file name with one of the given extensions.
bool asset_name_ok(std::string_view name, std::initializer_list<std::string_view> extensions) {
  for (std::string_view ext : extensions) {
    if (!name.ends_with(ext)) continue;
    const std::string_view stem = name.substr(0, name.size() - ext.size());
    if (stem.empty() || stem.size() > 100) return false;
    for (char c : stem) {
      // Dots, slashes and percent signs are all refused here, so "a.b.png", "sub/a.png" and an
      // escaped name fail without any decoding.
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    }
    return true;
  }
  return false;
}

constexpr std::size_t kThemePictureCap = 8u << 20;
constexpr std::size_t kThemeFontCap = 4u << 20;

}  // namespace

SchemeAnswer theme_answer(const std::filesystem::path& themes_dir, const SchemeRequest& request) {
  const auto path = scheme_request_path(request, kThemeScheme);
  if (!path) return SchemeAnswer::not_found();
  const std::size_t cut = path->find('/');
  if (cut == std::string_view::npos) return SchemeAnswer::not_found();
  const std::string_view id = path->substr(0, cut);
  const std::string_view asset = path->substr(cut + 1);
  if (!theme_id_is_valid(id) || theme_is_builtin(id)) return SchemeAnswer::not_found();

  // An asset that matches no form leaves this invalid descriptor in place and meets the same test
  // below as a failed open.
  UniqueFd fd(-1);
  std::string type;
  if (asset == "preview.png") {
    fd = open_beneath(themes_dir, {id, "preview.png"});
    type = "image/png";
  } else if (asset.starts_with("images/") && asset_name_ok(asset.substr(7), {".png", ".webp"})) {
    fd = open_beneath(themes_dir, {id, "images", asset.substr(7)});
    type = asset.ends_with(".png") ? "image/png" : "image/webp";
  } else if (asset.starts_with("fonts/") && asset_name_ok(asset.substr(6), {".woff2"})) {
    fd = open_beneath(themes_dir, {id, "fonts", asset.substr(6)});
    type = "font/woff2";
  }
  if (!fd.ok()) return SchemeAnswer::not_found();
  const bool font = type == "font/woff2";
  auto bytes = read_capped(fd, font ? kThemeFontCap : kThemePictureCap);
  if (!bytes) return SchemeAnswer::not_found();
  const bool kind_ok = font ? is_woff2(*bytes) : (type == "image/png" ? is_png(*bytes) : is_webp(*bytes));
  if (!kind_ok) return SchemeAnswer::not_found();

  SchemeAnswer a = SchemeAnswer::found(std::move(type), std::move(*bytes));
  // Browsers load fonts under CORS rules, and the page's origin differs from the theme scheme's,
  // so the page needs this header to use them.
  if (request.origin && *request.origin == kPageOrigin) {
    a.headers.emplace_back("Access-Control-Allow-Origin", *request.origin);
    a.headers.emplace_back("Vary", "Origin");
  }
  return a;
}

}  // namespace quillory::platform::gtk
