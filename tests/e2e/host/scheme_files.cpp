/*
 * Answers requests for the pictures and fonts of installed themes, with `rest` in the form
 * `<id>/<asset>`. The request, the id and the asset path are checked as text before the disk is
 * touched; then the file is opened step by step below the data directory, and its content must
 * match the type its name claims. A refusal at any of these stages gives the same bare 404, so the
 * page cannot tell a bad name from a missing file.
 */
#include "tests/e2e/host/scheme_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/attachments/picture_type.h"
#include "core/themes/ids/theme_ids.h"

namespace quillory::testhost {
namespace {

constexpr std::size_t kThemePictureMax = 8 * 1024 * 1024;
constexpr std::size_t kThemeFontMax = 4 * 1024 * 1024;

// Owns one descriptor; a negative one stands for a failed open and is not closed. Copying is off
// because a second owner would close the same number again, perhaps after it was reused.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Opens every component below `base` without following a link and reads the
// regular file at the end, when it is at most `max_bytes`.
std::optional<std::string> read_without_links(const std::filesystem::path& base,
                                              std::span<const std::string_view> components, std::size_t max_bytes) {
  auto dir = std::make_unique<Fd>(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir->get() < 0 || components.empty()) return std::nullopt;
  // Stops before the last component: for themes, id, images, a.png it opens three directories and
  // leaves a.png to the file open below.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string name(components[i]);
    auto next = std::make_unique<Fd>(::openat(dir->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next->get() < 0) return std::nullopt;
    // Closes the parent, which is no longer needed once the child is open.
    dir = std::move(next);
  }
  std::string leaf(components.back());
  // `O_NONBLOCK` keeps the open from hanging on a named pipe, which the regular-file test then
  // refuses. That test and the size check use the open descriptor, so they apply to the very file
  // that is read.
  Fd file(::openat(dir->get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    // Ends the read when the file turns out shorter than its size said, rather than returning a
    // tail of zero bytes.
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

HttpResponse not_found() {
  HttpResponse r;
  r.status = 404;
  r.with("Cache-Control", "no-store").with("X-Content-Type-Options", "nosniff");
  return r;
}

HttpResponse found(std::string_view type, std::string bytes) {
  HttpResponse r;
  r.with("Content-Type", std::string(type)).with("X-Content-Type-Options", "nosniff").with("Cache-Control", "no-store");
  r.body = std::move(bytes);
  return r;
}

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The limit of 120 includes the extension. Dots and slashes cannot occur in the stem, so "a.b.png"
// and "../a.png" fail; so do the Windows device names, such as "con.png" and "com1.webp", though
// "com0.png" passes.
bool file_name_ok(std::string_view name, std::string_view ext) {
  if (name.size() > 120 || !ends_with(name, ext)) return false;
  std::string_view stem = name.substr(0, name.size() - ext.size());
  if (stem.empty() || !std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      })) {
    return false;
  }
  static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
  if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices)) return false;
  bool numbered = stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
                  stem[3] <= '9';
  return !numbered;
}

}  // namespace

bool theme_asset_path_ok(std::string_view path) {
  if (path == "preview.png") return true;
  if (path.starts_with("images/")) {
    auto name = path.substr(7);
    return file_name_ok(name, ".png") || file_name_ok(name, ".webp");
  }
  if (path.starts_with("fonts/")) return file_name_ok(path.substr(6), ".woff2");
  return false;
}

HttpResponse serve_theme_file(const std::filesystem::path& data_dir, const HttpRequest& request,
                              std::string_view rest, std::string_view page_origin) {
  if (request.method != "GET" || request.target.find('?') != std::string::npos) return not_found();
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return not_found();
  std::string_view id = rest.substr(0, slash);
  std::string_view asset = rest.substr(slash + 1);
  if (!theme_id_is_valid(id) || theme_is_builtin(id) || !theme_asset_path_ok(asset)) return not_found();

  bool font = asset.starts_with("fonts/");
  std::vector<std::string_view> components = {"themes", id};
  // An accepted asset has at most one slash, so one cut gives the directory and the file name;
  // "preview.png" has none.
  if (auto cut = asset.find('/'); cut != std::string_view::npos) {
    components.push_back(asset.substr(0, cut));
    components.push_back(asset.substr(cut + 1));
  } else {
    components.push_back(asset);
  }
  auto bytes = read_without_links(data_dir, components, font ? kThemeFontMax : kThemePictureMax);
  if (!bytes) return not_found();

  std::string_view type = font ? "font/woff2" : ends_with(asset, ".png") ? "image/png" : "image/webp";
  // A PNG renamed to .webp is refused here, and so is an empty font file, which lacks the
  // signature.
  bool kind_ok = font ? bytes->starts_with("wOF2") : image_mime_sniff(as_bytes(*bytes)) == std::optional(type);
  if (!kind_ok) return not_found();

  HttpResponse r = found(type, std::move(*bytes));
  // Only an exact match with the page's origin is echoed back. `Vary` tells caches that the answer
  // depends on that header.
  if (auto origin = request.header("origin"); origin && *origin == page_origin) {
    r.with("Access-Control-Allow-Origin", std::string(*origin)).with("Vary", "Origin");
  }
  return r;
}

}  // namespace quillory::testhost
