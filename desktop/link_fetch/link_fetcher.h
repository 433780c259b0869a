// LinkFetcher: the title of the public web page behind a note's link.
//
//   LinkFetcher fetcher;
//   LinkFetchContext context{note_id, link, [&] { return still_current(); }};
//   auto title = fetcher.fetch_title(context, steady_clock::now() + 8s);
//
// Every URL requested (the link and each of at most three redirects,
// followed by hand) passes link_url_check; the host is resolved once, every
// address must be public, and the request connects only to those addresses
// (pinned for the host the URL names, and every socket's address checked
// against them, so no second lookup can rebind the name). No proxy, no
// cookies, http and https only; 3 s to connect and 8 s per request, both cut
// short by the caller's deadline, which bounds the name lookup too (a lookup
// still running then is left to end on its own thread; at most four such
// threads run at once in the program, and a fetch that finds none free waits
// for one until its deadline); the answer must be HTML of at most 262,144
// bytes. Before each lookup and each request the
// context's check confirms that the note still carries the link; its error
// ends the fetch unchanged. Every other failure is the one link_title error.
// Nothing is stored or logged.
//
// Threads: fetch_title blocks (resolution and the request) and may run on
// any thread that may block; one fetcher serves any number of calls at once,
// each with a fresh connection.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "desktop/link_fetch/link_url_check.h"

namespace quillory::desktop {

inline constexpr std::size_t kLinkPageMaxBytes = 262'144;
inline constexpr int kLinkRedirectsMax = 3;
inline constexpr std::chrono::milliseconds kLinkConnectTimeout{3'000};
inline constexpr std::chrono::milliseconds kLinkRequestTimeout{8'000};
inline constexpr std::string_view kLinkUserAgent = "Quillory/0.1 link-title";
inline constexpr std::size_t kLinkLookupsMax = 4;

struct LinkFetchContext {
  std::string note_id;
  std::string link;  // as the note held it when the command started
  // Succeeds while the note's link is still `link`.
  std::function<std::expected<void, CommandError>()> still_current;
};

class LinkFetcher {
 public:
  LinkFetcher() = default;

  [[nodiscard]] std::expected<std::string, CommandError> fetch_title(
      const LinkFetchContext& context, std::chrono::steady_clock::time_point deadline,
      const std::atomic<bool>* stop = nullptr) const;

 private:
  // Loopback and private addresses too: for tests against a local server
  // only, reached through the test-only LinkFetcherTestAccess.
  friend struct LinkFetcherTestAccess;
  explicit LinkFetcher(bool local_allowed) : local_allowed_(local_allowed) {}

  bool local_allowed_ = false;
};

// The name lookup threads running now, those left behind included.
[[nodiscard]] std::size_t link_lookups_running();
// Waits until no lookup thread runs; false when one still runs after `within`.
[[nodiscard]] bool link_lookups_wait_ended(std::chrono::milliseconds within);

}  // namespace quillory::desktop
