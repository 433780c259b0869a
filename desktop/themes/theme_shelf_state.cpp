// The shelf's state, its client and fetch, and the small operations on the
// list and the picture cache.
#include "desktop/themes/theme_shelf_state.h"

#include <algorithm>
#include <cstdlib>

#include "core/crypto/sha256.h"
#include "core/text/ascii.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

constexpr std::string_view kCompiledOrigin = "https://themes.quillory.app/";

CommandError shelf_error(std::string_view code, std::string_view message) {
  return CommandError{std::string(code), std::string(message), std::nullopt};
}

}  // namespace

// theme_shelf_picture_name builds file names from these words, so changing one changes which
// picture file is named.
std::string_view shelf_mode_text(ShelfMode mode) { return mode == ShelfMode::light ? "light" : "dark"; }

std::string_view shelf_fetch_failure_text(ShelfFetchFailure failure) {
  switch (failure) {
    case ShelfFetchFailure::no_connection: return "no connection";
    case ShelfFetchFailure::timed_out: return "it timed out";
    case ShelfFetchFailure::not_ok: return "the site did not answer 200";
    case ShelfFetchFailure::too_large: return "it was over its size";
  }
  // Reached for a value outside the enumeration; the switch has no default.
  return "no connection";
}

std::string theme_shelf_origin() {
  (void)std::getenv("QUILLORY_THEME_SHELF_ORIGIN");  // read and ignored: the shelf is the compiled one
  return std::string(kCompiledOrigin);
}

std::shared_ptr<ThemeShelf> theme_shelf_new(std::string origin, std::optional<std::filesystem::path> ca_bundle) {
  return std::make_shared<ThemeShelf>(std::move(origin), std::move(ca_bundle));
}

ThemeShelf::~ThemeShelf() {
  // A picture transfer under way ends within a second; pictures still
  // waiting for a thread are dropped with their requests.
  stop = true;
  // Null when no picture thread was ever needed. stop() comes before join(), which would otherwise
  // wait for the queued pictures to run as well.
  if (picture_threads_) {
    picture_threads_->stop();
    picture_threads_->join();
  }
}

asio::thread_pool& theme_shelf_picture_threads(ThemeShelf& shelf) {
  // call_once lets several threads ask for the pool at the same moment and still get the same one.
  std::call_once(shelf.picture_threads_once_,
                 [&] { shelf.picture_threads_ = std::make_unique<asio::thread_pool>(kShelfPictureThreads); });
  return *shelf.picture_threads_;
}

CurlHandles* theme_shelf_client(ThemeShelf& shelf) {
  // The lambda returns normally even when the client is unusable, which spends the flag: later
  // calls skip it, log nothing and get the same null.
  std::call_once(shelf.client_once_, [&] {
    auto client = std::make_unique<CurlHandles>();
    if (client->usable()) {
      shelf.client_ = std::move(client);
    } else {
      log_warn(kLogThemeShelf, "the theme shelf's HTTP client could not be built");
    }
  });
  return shelf.client_.get();
}

std::expected<std::string, ShelfFetchFailure> theme_shelf_fetch(ThemeShelf& shelf, std::string_view path,
                                                                std::chrono::milliseconds time_limit,
                                                                std::uint64_t max_bytes,
                                                                std::optional<std::uint64_t> seen) {
  CurlHandles* client = theme_shelf_client(shelf);
  if (client == nullptr) return std::unexpected(ShelfFetchFailure::no_connection);
  // Paths are the shelf's own fixed ones plus checked theme ids: nothing in
  // them can climb out of the origin or start a query.
  if (path.empty() || path.front() == '/' || path.find("..") != std::string_view::npos ||
      path.find_first_of("?#\\ ") != std::string_view::npos) {
    return std::unexpected(ShelfFetchFailure::not_ok);
  }
  std::string url = shelf.origin();
  // The origin may come with or without its final slash, while the path was just checked not to
  // start with one, so exactly one joins them.
  if (url.empty() || url.back() != '/') url += '/';
  url += path;
  if (!url.starts_with("https://") || !address_allowed(url, false)) return std::unexpected(ShelfFetchFailure::not_ok);

  HttpRequest request = HttpRequest::make("GET", url);
  request.headers = {"Accept-Encoding: identity", "User-Agent: " + std::string(kThemeShelfUserAgent)};
  ExchangeRules rules;
  rules.connect_timeout = shelf.connect_time_limit;
  rules.request_timeout = time_limit;
  rules.answer_cap = static_cast<std::size_t>(max_bytes);
  rules.max_redirects = 0;
  rules.https_only = true;
  if (shelf.ca_bundle()) rules.ca_file = shelf.ca_bundle()->string();
  rules.stop = &shelf.stop;
  // Without seen, turning the shelf off does not end the transfer; the stop flag and the time
  // limits still do.
  if (seen) rules.cancelled = [&shelf, seen] { return shelf.generation.load() != *seen; };
  auto answer = http_exchange(*client, request, rules);
  if (!answer) {
    switch (answer.error()) {
      case TransportFailure::timed_out: return std::unexpected(ShelfFetchFailure::timed_out);
      case TransportFailure::too_large: return std::unexpected(ShelfFetchFailure::too_large);
      case TransportFailure::redirect_failed:
      case TransportFailure::disallowed_address: return std::unexpected(ShelfFetchFailure::not_ok);
      // A transfer ended by stop or by a moved generation lands here too, as do a refused
      // certificate and a body cut short, so callers cannot tell these from a lost connection.
      default: return std::unexpected(ShelfFetchFailure::no_connection);
    }
  }
  if (answer->status != 200) return std::unexpected(ShelfFetchFailure::not_ok);
  // A body of exactly max_bytes passes; one byte more does not.
  if (answer->body.size() > max_bytes) return std::unexpected(ShelfFetchFailure::too_large);
  return std::move(answer->body);
}

CommandError theme_shelf_error(ShelfFetchFailure failure, CommandError own) {
  switch (failure) {
    case ShelfFetchFailure::no_connection:
      return shelf_error("theme_shelf_offline", "Couldn't reach the theme shelf. Check your connection and try again.");
    case ShelfFetchFailure::timed_out:
      return shelf_error("theme_shelf_timeout", "The theme shelf took too long to answer. Try again.");
    // Neither kind is a connection problem, so advice to check the connection would mislead; the
    // caller's own error is used instead.
    case ShelfFetchFailure::not_ok:
    case ShelfFetchFailure::too_large: break;
  }
  return own;
}

std::expected<theme_shelf::Entry, CommandError> theme_shelf_entry(ThemeShelf& shelf, std::string_view id) {
  std::lock_guard lock(shelf.list_mutex_);
  for (const auto& entry : shelf.list_) {
    // Ids are compared byte for byte, so case matters. The entry is copied out under the lock and
    // stays valid after the list is replaced or cleared.
    if (entry.id == id) return entry;
  }
  return std::unexpected(shelf_error("theme_shelf_unknown",
                                     "That theme isn't on the shelf. Close Get more themes\u2026 and open it again."));
}

bool theme_shelf_list_replace(ThemeShelf& shelf, std::vector<theme_shelf::Entry> entries, std::uint64_t seen) {
  std::lock_guard lock(shelf.list_mutex_);
  // Compared under the same lock that theme_shelf_forget raises the generation under. Without it,
  // an old list could pass the check, wait out the clearing and then be stored in a shelf that is
  // off.
  if (shelf.generation.load() != seen) return false;
  shelf.list_ = std::move(entries);
  return true;
}

void theme_shelf_forget(ThemeShelf& shelf) {
  {
    std::lock_guard lock(shelf.list_mutex_);
    shelf.generation.fetch_add(1);
    shelf.list_.clear();
  }
  // This must follow the raise. A picture kept just before the raise is cleared here, and one that
  // gets the picture lock after this clearing sees the new generation and is refused. The list
  // lock is already released, so the two locks are never held together.
  theme_shelf_clear_pictures(shelf);
}

void theme_shelf_clear_pictures(ThemeShelf& shelf) {
  std::lock_guard lock(shelf.pictures_mutex_);
  shelf.pictures_.clear();
  // The total must always equal the summed sizes in the map, so both are reset under one lock.
  shelf.picture_bytes_ = 0;
}

std::optional<std::string> theme_shelf_picture_cached(ThemeShelf& shelf, std::string_view id, ShelfMode mode) {
  std::lock_guard lock(shelf.pictures_mutex_);
  auto found = shelf.pictures_.find({std::string(id), mode});
  if (found == shelf.pictures_.end()) return std::nullopt;
  return found->second;
}

bool theme_shelf_picture_keep(ThemeShelf& shelf, std::string_view id, ShelfMode mode, const std::string& bytes,
                              std::uint64_t seen) {
  std::lock_guard lock(shelf.pictures_mutex_);
  if (shelf.generation.load() != seen) return false;
  std::pair<std::string, ShelfMode> key{std::string(id), mode};
  // Nothing is evicted to make room: a picture that does not fit is skipped, and a smaller one may
  // still fit later. Reaching the cap exactly is allowed. The key is looked up before it is moved
  // into the map.
  if (shelf.picture_bytes_ + bytes.size() <= kShelfPictureCacheBytes && !shelf.pictures_.contains(key)) {
    shelf.pictures_.emplace(std::move(key), bytes);
    shelf.picture_bytes_ += bytes.size();
  }
  // True also when the picture was not stored, because the cache was full or already held it: the
  // answer says that the generation still matches, not that the picture is cached.
  return true;
}

std::expected<void, CommandError> theme_shelf_download_check(const theme_shelf::Entry& entry, std::string_view bytes) {
  const std::string digest = sha256_hex(bytes);
  std::string listed = entry.sha256;
  // The list may give its digest in upper case, so a lowered copy is compared and the entry stays
  // as it was.
  std::ranges::transform(listed, listed.begin(), ascii_to_lower);
  if (bytes.size() != entry.bytes || digest != listed) {
    log_warn(kLogThemeShelf, "the theme " + entry.id + " downloaded, but not as the shelf's list describes it");
    return std::unexpected(shelf_error("theme_shelf_download", "That theme didn't download correctly. Try again."));
  }
  return {};
}

std::string theme_shelf_package_path(std::string_view id) {
  // No leading slash, because theme_shelf_fetch refuses a path that starts with one. The id goes
  // in unchecked, so the caller must pass a checked one.
  return "themes/files/quillory-theme-" + std::string(id) + ".zip";
}

std::string theme_shelf_picture_name(std::string_view id, ShelfMode mode) {
  // A bare file name with no folder, unlike theme_shelf_package_path.
  return std::string(id) + "-" + std::string(shelf_mode_text(mode)) + "-thumb.webp";
}

}  // namespace quillory::desktop
