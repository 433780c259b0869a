/*
 * Fetches a web page over libcurl and answers its title, within one deadline and an optional stop
 * flag. For each hop, fetch_title checks the URL, resolves the host, checks the addresses and
 * sends one request that may connect only to those addresses. Redirects come back to that loop, so
 * a new target passes the same checks before anything is sent to it. The callbacks judge the
 * answer while it arrives and end the transfer early; name lookups run on detached threads whose
 * number is limited across all fetches.
 */
#include "desktop/link_fetch/link_fetcher.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/link_titles/link_title_text.h"
#include "desktop/link_fetch/link_url_rules.h"

namespace quillory::desktop {

namespace {

using Clock = std::chrono::steady_clock;
// One more than the limit, so an overlong answer still reaches addresses_check as too long instead
// of being cut to a list that fits.
constexpr std::size_t kResolvedTaken = kLinkAddressesMax + 1;
// The longest a waiting fetch goes before it looks at its stop flag again, since setting the flag
// wakes nobody.
constexpr std::chrono::milliseconds kStopPoll{50};

// The one error for every failure found in this file, whatever the cause; errors of the rule
// checks and of still_current are passed on as they are.
std::unexpected<CommandError> refused() { return std::unexpected(link_title_error()); }

void start_curl_once() {
  // Initialisation of a local static runs once even when several threads make their first request
  // together.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)started;
}

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
struct CurluFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct AddrinfoFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Other 3xx answers, such as 304, are no redirects here and fail the 2xx test in on_header.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool visible_ascii(std::string_view text) {
  // Taking the bytes as unsigned keeps those above 0x7F from turning negative; they fail the upper
  // bound.
  return std::ranges::all_of(text, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// Compares the media type without its parameters, outer blanks or letter case: " Text/HTML ;
// charset=utf-8" is cut at the semicolon, trimmed to "Text/HTML" and accepted. Only the header's
// side is lowered, so the wanted text must be lower case.
bool html_type(std::string_view value) {
  if (!visible_ascii(value)) return false;
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  const auto same = [value](std::string_view want) {
    return value.size() == want.size() &&
           std::equal(value.begin(), value.end(), want.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  return same("text/html") || same("application/xhtml+xml");
}

std::optional<std::string> first_header(CURL* h, const char* name) {
  curl_header* header = nullptr;
  // Index 0 picks the first header of that name and -1 the last request made on the handle. The
  // value is copied because libcurl owns the header.
  if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return std::nullopt;
  return std::string(header->value);
}

// One request's answer as the callbacks see it arrive.
struct Transfer {
  CURL* handle = nullptr;
  Clock::time_point deadline;
  const std::atomic<bool>* stop = nullptr;
  // Stays 0 until a final header block has ended, which is how request() recognises an answer that
  // never passed on_header's checks.
  long status = 0;
  // Tells a transfer that on_header ended on purpose from one that failed.
  bool redirect = false;
  bool refused = false;
  std::optional<std::string> location;
  std::string body;
};

// At the end of each header block: a redirect is taken without its body, any
// other answer but an HTML 2xx within the size cap is refused before a body
// byte is kept.
std::size_t on_header(char* data, std::size_t, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, n);
  // libcurl hands over one header line per call; the blank line closes the block, and only then
  // are all headers there to be read.
  if (line != "\r\n" && line != "\n") return n;
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer such as 103 is followed by another header block, which holds the real
  // status.
  if (status >= 100 && status < 200) return n;
  t.status = status;
  if (is_redirect(status)) {
    t.redirect = true;
    t.location = first_header(t.handle, "location");
    // Taking fewer bytes than offered makes libcurl end the transfer with an error, so request()
    // must look at the redirect flag before the result code.
    return 0;
  }
  // Stays below zero when the server declares no length; such an answer passes here and on_body
  // enforces the cap.
  curl_off_t declared = -1;
  curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  const auto type = first_header(t.handle, "content-type");
  if (status < 200 || status > 299 || declared > static_cast<curl_off_t>(kLinkPageMaxBytes) || !type ||
      !html_type(*type)) {
    t.refused = true;
    return 0;
  }
  return n;
}

std::size_t on_body(char* data, std::size_t, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // Counts the bytes that really arrive, since the declared length may be absent. The test comes
  // before the append, so body never grows beyond the cap.
  if (t.body.size() + n > kLinkPageMaxBytes) {
    t.refused = true;
    return 0;
  }
  t.body.append(data, n);
  return n;
}

// A result other than 0 makes libcurl abort, which lets the stop flag and the deadline end a
// transfer under way.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  if (t.stop != nullptr && t.stop->load()) return 1;
  return Clock::now() >= t.deadline ? 1 : 0;
}

long millis_within(std::chrono::milliseconds limit, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // At least 1, because libcurl takes a time-out of 0 as "use the default" or "no limit". With a
  // limit of 5000 ms, 1200 ms left gives 1200, and a deadline already passed gives 1.
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, std::min(limit, left).count()));
}

// One lookup by the system resolver, on a thread of its own. The resolver
// cannot be cancelled, and against a name server that never answers glibc
// gives up only after its own time-outs (10 s and more); the fetch waits for
// it no longer than its deadline. The thread and the fetch share this state,
// so a lookup left behind finishes and frees its answer alone.
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // Any failure code will do as a start: the fetch reads it only after done is set, and by then
  // the thread has replaced it.
  int status = EAI_FAIL;
  std::unique_ptr<addrinfo, AddrinfoFree> found;
};

// The lookup threads running, those left behind by fetches that passed
// their deadlines included: a silent name server could otherwise gather a
// thread for every fetch made while it stays silent. Never destroyed, since
// a thread left behind may end after the program's static objects are gone.
struct LookupThreads {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
};

LookupThreads& lookup_threads() {
  static auto* threads = new LookupThreads;
  return *threads;
}

// A place for one more lookup thread, waited for until the deadline.
bool lookup_thread_take(Clock::time_point deadline, const std::atomic<bool>* stop) {
  auto& threads = lookup_threads();
  std::unique_lock lock(threads.mutex);
  // Tested again after each wake-up, as another fetch may have taken the freed place first. A free
  // place is taken without a look at the deadline, which look_up checks while it waits.
  while (threads.running >= kLinkLookupsMax) {
    const auto now = Clock::now();
    if (now >= deadline || (stop != nullptr && stop->load())) return false;
    threads.changed.wait_until(lock, stop == nullptr ? deadline : std::min(deadline, now + kStopPoll));
  }
  ++threads.running;
  return true;
}

// Called exactly once for each place taken: by the lookup thread at its end, or by look_up when no
// thread could be started.
void lookup_thread_give_back() {
  auto& threads = lookup_threads();
  const std::lock_guard lock(threads.mutex);
  --threads.running;
  // Fetches waiting for a place and link_lookups_wait_ended share this condition, so waking a
  // single waiter could pick the wrong one.
  threads.changed.notify_all();
}

std::expected<std::unique_ptr<addrinfo, AddrinfoFree>, CommandError> look_up(const LinkUrl& url,
                                                                              Clock::time_point deadline,
                                                                              const std::atomic<bool>* stop) {
  // From here on a place is held, and every path must give it back.
  if (!lookup_thread_take(deadline, stop)) return refused();
  auto lookup = std::make_shared<Lookup>();
  try {
    // Captures copies of the host and port, since the thread may outlive the fetch and its
    // LinkUrl.
    std::thread([lookup, host = url.host, port = std::to_string(url.port)] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      // Both IPv4 and IPv6 are asked for; the stream type keeps each address from being listed
      // once per socket type.
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
      {
        const std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->found.reset(found);
        lookup->done = true;
        lookup->finished.notify_all();
      }
      // Given back only when the resolver has returned, so a lookup abandoned by its fetch still
      // counts against the limit.
      lookup_thread_give_back();
    }).detach();
  } catch (const std::system_error&) {
    // The thread never ran, so its own give-back will not happen.
    lookup_thread_give_back();
    return refused();  // no thread to be had: the fetch fails like any lookup
  }
  std::unique_lock lock(lookup->mutex);
  while (!lookup->done) {
    const auto now = Clock::now();
    // Leaving drops only this side's share of the lookup; the thread holds the other and can still
    // store its answer.
    if (now >= deadline || (stop != nullptr && stop->load())) return refused();
    // A stop flag is polled; without one the wait runs to the deadline.
    lookup->finished.wait_until(lock, stop == nullptr ? deadline : std::min(deadline, now + kStopPoll));
  }
  if (lookup->status != 0 || !lookup->found) return refused();
  return std::move(lookup->found);
}

std::expected<LinkEndpoints, CommandError> resolve(const LinkUrl& url, Clock::time_point deadline,
                                                   const std::atomic<bool>* stop) {
  // A literal address needs no lookup and takes no thread, but goes through addresses_check like a
  // resolved one.
  if (url.host_is_address) {
    std::error_code ec;
    const auto address = asio::ip::make_address(url.host, ec);
    if (ec) return refused();
    return LinkEndpoints{asio::ip::tcp::endpoint(address, url.port)};
  }
  auto found = look_up(url, deadline, stop);
  if (!found) return std::unexpected(found.error());
  LinkEndpoints endpoints;
  for (addrinfo* a = found->get(); a != nullptr && endpoints.size() < kResolvedTaken; a = a->ai_next) {
    asio::ip::tcp::endpoint e;
    // An address too large for the endpoint's storage is skipped, not cut short.
    if (a->ai_addrlen > e.capacity()) continue;
    // The resolver's raw socket address is copied whole, family and port included; resize then
    // sets the length that belongs to it.
    std::memcpy(e.data(), a->ai_addr, a->ai_addrlen);
    e.resize(a->ai_addrlen);
    endpoints.push_back(e);
  }
  return endpoints;
}

// "host:port:address,address": the only addresses the request may use. The
// URL names the host exactly so (link_url_check), which makes this the entry
// libcurl finds when it looks the name up.
std::string pinned(const LinkUrl& url, const LinkEndpoints& endpoints) {
  std::string entry = url.host + ":" + std::to_string(url.port) + ":";
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    const auto address = endpoints[i].address();
    if (i > 0) entry += ",";
    // IPv6 addresses go in brackets, as their own colons would otherwise mix with those that
    // separate the entry's fields.
    entry += address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  }
  return entry;
}

bool listed(const LinkEndpoints& endpoints, const curl_sockaddr& address) {
  asio::ip::tcp::endpoint e;
  if (address.addrlen > e.capacity()) return false;
  std::memcpy(e.data(), &address.addr, address.addrlen);
  e.resize(address.addrlen);
  // Endpoints are equal only when address and port both match, so a checked address on another
  // port is refused.
  return std::ranges::find(endpoints, e) != endpoints.end();
}

// Every socket the request opens goes to an address of the checked list: the
// pin's second wall, which holds even if libcurl looked the name up again.
curl_socket_t open_checked(void* user, curlsocktype purpose, curl_sockaddr* address) {
  const auto& endpoints = *static_cast<const LinkEndpoints*>(user);
  // A bad socket makes libcurl give up on this address.
  if (purpose != CURLSOCKTYPE_IPCXN || address == nullptr || !listed(endpoints, *address)) return CURL_SOCKET_BAD;
  // Close-on-exec keeps a program started meanwhile from inheriting the connection.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::optional<std::string> resolve_location(const std::string& current, const std::string& location) {
  std::unique_ptr<CURLU, CurluFree> u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a URL on a handle that already holds one resolves it as a relative reference: with the
  // current path /a/b, the location "c" gives /a/c. An absolute location replaces the whole URL.
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  // libcurl allocated the text, so libcurl's own function must free it.
  curl_free(out);
  return text;
}

// What one request came to: a redirect with its location, if the server sent one, or an accepted
// page body. Failures are never a Hop.
struct Hop {
  bool redirect = false;
  std::optional<std::string> location;
  std::string body;
};

std::expected<Hop, CommandError> request(const LinkUrl& url, const LinkEndpoints& endpoints,
                                         Clock::time_point deadline, const std::atomic<bool>* stop) {
  if (Clock::now() >= deadline) return refused();
  start_curl_once();
  std::unique_ptr<CURL, EasyFree> h(curl_easy_init());
  if (!h) return refused();
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const char* line : {"Accept: text/html, application/xhtml+xml", "Accept-Encoding: identity"}) {
    // On success this answers the head of the list, which from the second line on is the pointer
    // already owned. Hence the release before the reset: resetting to the same pointer would free
    // the list just extended. On failure the old list stays owned and is freed on return.
    curl_slist* next = curl_slist_append(headers.get(), line);
    if (next == nullptr) return refused();
    (void)headers.release();
    headers.reset(next);
  }
  std::unique_ptr<curl_slist, SlistFree> resolve_list;
  if (!url.host_is_address) {
    // The list keeps its own copy of the string, so the temporary may go, but the list itself must
    // live until the transfer ends.
    resolve_list.reset(curl_slist_append(nullptr, pinned(url, endpoints).c_str()));
    if (!resolve_list) return refused();
  }

  // The callbacks get a pointer to this local, which works because curl_easy_perform returns only
  // after the last of them has run.
  Transfer t;
  t.handle = h.get();
  t.deadline = deadline;
  t.stop = stop;
  CURL* c = h.get();
  const std::string agent(kLinkUserAgent);
  curl_easy_setopt(c, CURLOPT_URL, url.text.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are left to fetch_title, which checks each target and its addresses first; libcurl
  // would go straight there.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Keeps every host off a proxy, which would look the name up itself and so bypass the checked
  // addresses.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // Keeps libcurl from using signals for its time-outs, which does not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  if (resolve_list) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve_list.get());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &endpoints);
  // Both limits shrink to the time left, so a late hop cannot run its full time-out past the
  // deadline.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, millis_within(kLinkConnectTimeout, deadline));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, millis_within(kLinkRequestTimeout, deadline));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl calls on_progress only while progress reports are switched on.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  const CURLcode code = curl_easy_perform(c);
  // Comes before the test of the code, because on_header's early end leaves an error code for
  // redirects too.
  if (t.redirect) return Hop{true, std::move(t.location), {}};
  if (code != CURLE_OK || t.refused) return refused();
  // An answer without a header block end (HTTP/0.9 and the like) never passed the checks.
  if (t.status < 200 || t.status > 299) return refused();
  return Hop{false, std::nullopt, std::move(t.body)};
}

}  // namespace

// Counts places taken, so lookups abandoned by their fetches are included.
std::size_t link_lookups_running() {
  auto& threads = lookup_threads();
  const std::lock_guard lock(threads.mutex);
  return threads.running;
}

bool link_lookups_wait_ended(std::chrono::milliseconds within) {
  auto& threads = lookup_threads();
  std::unique_lock lock(threads.mutex);
  // False when the time runs out with lookups still running; new fetches may start others
  // meanwhile.
  return threads.changed.wait_for(lock, within, [&] { return threads.running == 0; });
}

std::expected<std::string, CommandError> LinkFetcher::fetch_title(const LinkFetchContext& context,
                                                                  Clock::time_point deadline,
                                                                  const std::atomic<bool>* stop) const {
  auto current = link_fetch_rules::url_check(context.link, local_allowed_);
  if (!current) return std::unexpected(current.error());
  // Allows kLinkRedirectsMax redirects and so one request more: if the limit were 3, hops 0 to 3
  // would make four requests, and a redirect from the fourth is refused.
  for (int hop = 0; hop <= kLinkRedirectsMax; ++hop) {
    if (auto still = context.still_current(); !still) return std::unexpected(still.error());
    auto resolved = resolve(*current, deadline, stop);
    if (!resolved) return std::unexpected(resolved.error());
    auto endpoints = link_fetch_rules::addresses_check(std::move(*resolved), local_allowed_);
    if (!endpoints) return std::unexpected(endpoints.error());
    // Asked again because the lookup may have taken long enough for the context to change; nothing
    // is sent to the host if it did.
    if (auto still = context.still_current(); !still) return std::unexpected(still.error());

    auto answer = request(*current, *endpoints, deadline, stop);
    if (!answer) return std::unexpected(answer.error());
    if (answer->redirect) {
      const auto& location = answer->location;
      // The header comes from the server, so its size and characters are tested before the URL
      // parser sees it.
      if (!location || location->empty() || location->size() > kLinkUrlMaxBytes || !visible_ascii(*location)) {
        return refused();
      }
      if (hop == kLinkRedirectsMax) return refused();
      const auto target = resolve_location(current->text, *location);
      if (!target) return refused();
      // The target goes through the same URL rules as the first link; its addresses are checked in
      // the next round.
      current = link_fetch_rules::url_check(*target, local_allowed_);
      if (!current) return std::unexpected(current.error());
      continue;
    }
    // The HTML parser reads invalid UTF-8 sequences as U+FFFD.
    auto title = link_title_parse(answer->body);
    if (!title) return refused();
    return std::move(*title);
  }
  return refused();
}

}  // namespace quillory::desktop
