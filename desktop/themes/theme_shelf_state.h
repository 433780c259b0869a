// ThemeShelf: what every shelf command stands on. One instance lives for the
// whole process.
//
//   auto shelf = theme_shelf_new(theme_shelf_origin(), std::nullopt);  // the system store
//   auto bytes = theme_shelf_fetch(*shelf, "themes/index.json", shelf->list_time_limit, 262'144);
//
// Every request is a GET of a path below the origin, https only, no
// redirects (a 3xx is the answer and so fails as NotOk), 5 s to connect,
// "Accept-Encoding: identity" and the shelf's user agent; certificates are
// always verified, against the system store or the authorities the shelf was
// given. The body is capped while it is read, so no answer over its limit is
// ever held. A transfer ends within a second of `stop` being set, or of the
// shelf being turned off when the caller passed the generation it started in.
//
// The shelf list and the picture cache each have their own lock, held only
// for a copy, a replacement or a clearing, never across a request. The
// generation is raised (under the list lock) each time the shelf is turned
// off; a command that waited on the network compares it again before it
// keeps what it fetched.
//
// The preview pictures are fetched on the shelf's own four threads (made at
// the first picture), never on the blocking pool: a picture waiting for its
// turn holds no thread, and a slow or stalled shelf holds only those four
// (see shelf_picture_fetch.h). Destroying the shelf ends their transfers and
// joins them.
//
// Threads: theme_shelf_fetch blocks; run it on the blocking pool. Everything
// else may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/thread_pool.hpp>

#include "core/settings/theme_shelf.h"
#include "desktop/drives/http/http_exchange.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogThemeShelf = "quillory_desktop_lib::theme_shelf";
inline constexpr std::string_view kThemeShelfUserAgent = "Quillory/0.1.0 themes";
inline constexpr std::string_view kThemeShelfIndexPath = "themes/index.json";
inline constexpr std::size_t kShelfPictureMaxBytes = 262'144;
inline constexpr std::uint64_t kShelfPictureCacheBytes = 8'388'608;

// ShelfMode (light, dark) is the page wire's enumeration.
[[nodiscard]] std::string_view shelf_mode_text(ShelfMode mode);  // "light" or "dark"

enum class ShelfFetchFailure : std::uint8_t { no_connection, timed_out, not_ok, too_large };
// The words log lines use: "no connection", "it timed out", ...
[[nodiscard]] std::string_view shelf_fetch_failure_text(ShelfFetchFailure failure);

class ThemeShelf {
 public:
  ThemeShelf(std::string origin, std::optional<std::filesystem::path> ca_bundle)
      : origin_(std::move(origin)), ca_bundle_(std::move(ca_bundle)) {}
  ~ThemeShelf();
  ThemeShelf(const ThemeShelf&) = delete;
  ThemeShelf& operator=(const ThemeShelf&) = delete;

  [[nodiscard]] const std::string& origin() const { return origin_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& ca_bundle() const { return ca_bundle_; }

  std::chrono::milliseconds list_time_limit{15'000};
  std::chrono::milliseconds package_time_limit{60'000};
  std::chrono::milliseconds connect_time_limit{5'000};

  std::atomic<std::uint64_t> generation{0};

  // Set when the process stops: transfers under way end within a second.
  std::atomic<bool> stop{false};

 // Reached through the functions below, which take the locks.
  std::string origin_;
  std::optional<std::filesystem::path> ca_bundle_;  // none: the system store

  std::once_flag client_once_;
  std::unique_ptr<CurlHandles> client_;  // null when it could not be built

  std::once_flag picture_threads_once_;
  std::unique_ptr<asio::thread_pool> picture_threads_;

  std::mutex list_mutex_;
  std::vector<theme_shelf::Entry> list_;

  std::mutex pictures_mutex_;
  std::map<std::pair<std::string, ShelfMode>, std::string> pictures_;
  std::uint64_t picture_bytes_ = 0;
};

// The compiled https origin. QUILLORY_THEME_SHELF_ORIGIN is read and ignored:
// no build lets the environment move the shelf.
[[nodiscard]] std::string theme_shelf_origin();
// `ca_bundle`: a PEM file of the authorities to trust; none: the system store.
[[nodiscard]] std::shared_ptr<ThemeShelf> theme_shelf_new(std::string origin,
                                                          std::optional<std::filesystem::path> ca_bundle);

// The four threads that fetch preview pictures, started on first use.
inline constexpr std::size_t kShelfPictureThreads = 4;
[[nodiscard]] asio::thread_pool& theme_shelf_picture_threads(ThemeShelf& shelf);

// The shared client, built on first use; null (after one logged warning) when
// it cannot be built, and then never tried again.
[[nodiscard]] CurlHandles* theme_shelf_client(ThemeShelf& shelf);

// The body of origin + path, at most `max_bytes` (exactly the limit passes).
// With `seen`, the transfer ends (NoConnection) as soon as the generation
// moves past it.
[[nodiscard]] std::expected<std::string, ShelfFetchFailure> theme_shelf_fetch(
    ThemeShelf& shelf, std::string_view path, std::chrono::milliseconds time_limit, std::uint64_t max_bytes,
    std::optional<std::uint64_t> seen = std::nullopt);

// theme_shelf_offline or theme_shelf_timeout for the connection failures,
// otherwise the command's own error.
[[nodiscard]] CommandError theme_shelf_error(ShelfFetchFailure failure, CommandError own);

// A copy of the first entry of the last list read with this id, or
// theme_shelf_unknown.
[[nodiscard]] std::expected<theme_shelf::Entry, CommandError> theme_shelf_entry(ThemeShelf& shelf,
                                                                                std::string_view id);
// Replaces the list when the generation is still `seen`; false (nothing kept)
// when the shelf was turned off meanwhile.
[[nodiscard]] bool theme_shelf_list_replace(ThemeShelf& shelf, std::vector<theme_shelf::Entry> entries,
                                            std::uint64_t seen);
// Turning the shelf off: generation raised, list emptied, pictures dropped.
void theme_shelf_forget(ThemeShelf& shelf);
void theme_shelf_clear_pictures(ThemeShelf& shelf);

[[nodiscard]] std::optional<std::string> theme_shelf_picture_cached(ThemeShelf& shelf, std::string_view id,
                                                                    ShelfMode mode);
// Keeps a copy of a checked picture unless the cache would pass its cap or
// already holds it; false (nothing kept) when the generation moved from `seen`.
[[nodiscard]] bool theme_shelf_picture_keep(ThemeShelf& shelf, std::string_view id, ShelfMode mode,
                                            const std::string& bytes, std::uint64_t seen);

// The downloaded package against its entry: size and SHA-256. A mismatch
// logs its warning and answers theme_shelf_download.
[[nodiscard]] std::expected<void, CommandError> theme_shelf_download_check(const theme_shelf::Entry& entry,
                                                                           std::string_view bytes);

// The shelf files' paths below the origin.
[[nodiscard]] std::string theme_shelf_package_path(std::string_view id);
[[nodiscard]] std::string theme_shelf_picture_name(std::string_view id, ShelfMode mode);  // "<id>-<mode>-thumb.webp"

}  // namespace quillory::desktop
