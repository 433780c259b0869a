/*
 * Runs one HTTP exchange over libcurl, sending every redirect hop as a transfer of its own so that
 * its address is checked first. http_exchange checks the request's text and address, leases a
 * handle from the pool and loops over perform_once, which sets the handle up afresh and blocks
 * until the transfer ends. The curl callbacks and perform_once share a Transfer on the stack: a
 * callback that aborts marks the reason there, and that mark outranks curl's own result code.
 * Address checks compare the parts that curl's URL parser yields, not the raw text.
 */
#include "desktop/drives/http/http_exchange.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "desktop/drives/http/request_text.h"

namespace quillory::desktop {

namespace {

void start_curl_once() {
  // A function-local static runs its initialiser once, even when several threads build their first
  // pool at the same time.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)started;
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

struct CurluFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Schemes and host names compare without regard to case. The lambda takes an unsigned char because
// std::tolower is undefined for negative values.
std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// curl allocates the text it hands out, so it is copied and released with curl_free.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

std::optional<UrlParts> url_parts(std::string_view url) {
  std::unique_ptr<CURLU, CurluFree> u(curl_url());
  if (!u) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(u.get(), CURLUPART_SCHEME, 0);
  auto host = part(u.get(), CURLUPART_HOST, 0);
  auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return UrlParts{lower(*scheme), lower(*host), *port};
}

bool loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// `location` resolved against `current`; none when it does not read.
std::optional<std::string> resolve(const std::string& current, const std::string& location) {
  std::unique_ptr<CURLU, CurluFree> u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return part(u.get(), CURLUPART_URL, 0);
}

// Header text as sent, wiped before the list goes.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    // curl_slist_append copied each line, so these copies are the list's own. OPENSSL_cleanse is
    // used because a plain memset just before a free may be optimised away.
    for (curl_slist* s = list_; s != nullptr; s = s->next) OPENSSL_cleanse(s->data, std::strlen(s->data));
    curl_slist_free_all(list_);
  }
  bool add(const char* line) {
    // A failed append returns null and leaves the old list intact, so list_ changes only on
    // success and the destructor still frees what was there.
    curl_slist* next = curl_slist_append(list_, line);
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  [[nodiscard]] curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// What one transfer's callbacks read and report. It must outlive curl_easy_perform, which calls
// them with its address.
struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  const std::atomic<bool>* stop = nullptr;
  const std::function<bool()>* cancelled = nullptr;
  bool stopped = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Returning less than n makes curl abort the transfer. A chunk is taken whole or not at all:
  // with a cap of 10 and 8 bytes held, a chunk of 3 is refused and nothing of it is kept.
  if (t->body.size() + n > t->cap) {
    t->over_cap = true;
    return 0;
  }
  if (t->body.empty()) {
    // A body of a length given ahead (at most the cap, or the transfer was
    // refused) takes one allocation of that length, not a doubling series
    // that would hold up to twice a large file while it grows.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        static_cast<std::uint64_t>(length) <= t->cap) {
      t->body.reserve(static_cast<std::size_t>(length));
    }
  }
  t->body.append(data, n);
  return n;
}

// A result other than 0 makes curl abort. An empty `cancelled` is tested before the call, since
// calling an empty std::function throws.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if ((t->stop != nullptr && t->stop->load(std::memory_order_relaxed)) ||
      (t->cancelled != nullptr && *t->cancelled && (*t->cancelled)())) {
    t->stopped = true;
    return 1;
  }
  return 0;
}

// The header's raw text, when every byte is a tab or printable ASCII.
std::optional<std::string> raw_header(CURL* h, const char* name) {
  curl_header* header = nullptr;
  // Index 0 and request -1 select the first header of that name in the handle's latest response.
  // The struct belongs to the handle, so its value is copied.
  if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return std::nullopt;
  std::string value(header->value);
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  return value;
}

// Errors raised by our own callbacks are not listed and would fall to lost_connection, so
// perform_once looks at the Transfer's marks before it asks here.
TransportFailure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::timed_out;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return TransportFailure::could_not_connect;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
      return TransportFailure::not_sent;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransportFailure::redirect_failed;
    case CURLE_FILESIZE_EXCEEDED:
      return TransportFailure::too_large;
    default:
      return TransportFailure::lost_connection;
  }
}

// Outside text (tokens, next links, upload addresses) reaches the request
// line and headers; text outside their grammar is never sent.
bool request_text_allowed(const HttpRequest& request) {
  return is_http_method(request.method) && is_request_address(request.url) &&
         std::ranges::all_of(request.headers, [](const std::string& h) { return is_header_line(h); }) &&
         (!request.bearer || is_b64token(request.bearer->view()));
}

// Other 3xx answers, such as 304, go back to the caller as ordinary answers.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The size test comes first so that the index is in range. "content-type: text/plain" matches
// Content-Type; "Content-Type-X: 1" does not, as its byte 12 is "-" and not ":".
bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const std::string& h) {
    return h.size() > name.size() && h[name.size()] == ':' &&
           std::equal(name.begin(), name.end(), h.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
  });
}

// Holds a pool handle for one exchange and returns it on every way out. A null handle is not
// returned, or take() would later hand it out as an idle one. The pool must outlive the lease.
class HandleLease {
 public:
  explicit HandleLease(CurlHandles& pool) : pool_(pool), handle_(static_cast<CURL*>(pool.take())) {}
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  ~HandleLease() {
    if (handle_ != nullptr) pool_.give_back(handle_);
  }
  [[nodiscard]] CURL* get() const { return handle_; }

 private:
  CurlHandles& pool_;
  CURL* handle_;
};

// One hop of an exchange, within `time_left` of the whole exchange's limit.
std::expected<HttpAnswer, TransportFailure> perform_once(CURL* h, const std::string& method, const std::string& url,
                                                         const HttpRequest& request, bool with_bearer,
                                                         const ExchangeRules& rules,
                                                         std::chrono::milliseconds time_left) {
  // The reset drops the previous hop's or exchange's options, among them pointers to a Transfer
  // and header list that are gone, but keeps the handle's open connections for reuse.
  curl_easy_reset(h);
  HeaderList headers;
  for (const auto& line : request.headers) {
    if (!headers.add(line.c_str())) return std::unexpected(TransportFailure::not_sent);
  }
  const bool sends_body = method != "GET" && method != "DELETE";
  // curl would otherwise add a form content type and wait for a 100 answer.
  if (sends_body && !has_header(request.headers, "Content-Type") && !headers.add("Content-Type:")) {
    return std::unexpected(TransportFailure::not_sent);
  }
  // A name with nothing after the colon tells curl to leave out the header it would add itself.
  if (!headers.add("Expect:")) return std::unexpected(TransportFailure::not_sent);
  if (with_bearer && request.bearer) {
    std::string line = "Authorization: Bearer ";
    WipeOnExit wipe(line);
    // The token goes in with a single append: if the string has to grow, the buffer it gives up
    // held only the prefix.
    line.append(request.bearer->view());
    if (!headers.add(line.c_str())) return std::unexpected(TransportFailure::not_sent);
  }

  Transfer transfer{.handle = h,
                    .body = {},
                    .cap = rules.answer_cap,
                    .over_cap = false,
                    .stop = rules.stop,
                    .cancelled = &rules.cancelled,
                    .stopped = false};
  // With https_only set, an http address that passed address_allowed still fails inside curl and
  // comes back as not_sent.
  const char* protocols = rules.https_only ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (!rules.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, rules.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which a program with several threads cannot
  // have.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rules.connect_timeout.count()));
  // curl reads 0 as no limit, so time_left must be positive; http_exchange sees to that.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()));
  if (rules.stall_time.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(rules.stall_time.count()));
    // A limit of 0 would switch the stall rule off, so a stall_time with stall_speed left at 0
    // counts as 1 byte a second. curl reports a stall as a timeout, hence timed_out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::size_t>(rules.stall_speed, 1)));
  }
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rules.answer_cap));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // curl calls the progress function only when NOPROGRESS is off, and without it neither the stop
  // flag nor `cancelled` would be seen.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (sends_body) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // curl keeps this pointer without copying, so request.body must stay unchanged until the
      // transfer ends. The explicit size lets the body hold zero bytes.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Replaces only the verb: PUT travels as a POST with its body, DELETE as curl's default GET
    // without one.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (transfer.stopped) return std::unexpected(TransportFailure::stopped);
  if (transfer.over_cap) return std::unexpected(TransportFailure::too_large);
  if (code != CURLE_OK) return std::unexpected(failure_of(code));

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  HttpAnswer answer;
  answer.status = static_cast<std::uint16_t>(status);
  answer.body = std::move(transfer.body);
  // The headers are read while the handle still holds this response; its next transfer replaces
  // them.
  answer.location = raw_header(h, "Location");
  answer.retry_after = raw_header(h, "Retry-After");
  answer.range = raw_header(h, "Range");
  return answer;
}

}  // namespace

bool urls_share_origin(std::string_view a, std::string_view b) {
  auto pa = url_parts(a);
  auto pb = url_parts(b);
  return pa && pb && pa->scheme == pb->scheme && pa->host == pb->host && pa->port == pb->port;
}

bool address_allowed(std::string_view url, bool loopback_http) {
  auto parts = url_parts(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && loopback_http && loopback_host(parts->host);
}

bool upload_address_allowed(std::string_view url, std::string_view base, std::span<const std::string_view> hosts,
                            bool loopback_http) {
  if (!address_allowed(url, loopback_http)) return false;
  // This comes before the https and port test so that a service on a loopback http address, or on
  // another port, may take uploads at its own origin.
  if (urls_share_origin(url, base)) return true;
  auto parts = url_parts(url);
  if (!parts || parts->scheme != "https" || parts->port != "443") return false;
  const std::string_view host = parts->host;
  return std::ranges::any_of(hosts, [&](std::string_view h) {
    // ".example.com" admits "up.example.com" but neither "example.com" nor "badexample.com". The
    // host is in lower case here and `hosts` is compared as given, so its names must be in lower
    // case too.
    return h.starts_with('.') ? host.size() > h.size() && host.ends_with(h) : host == h;
  });
}

bool is_loopback_http_base(std::string_view base) {
  auto parts = url_parts(base);
  return parts && parts->scheme == "http" && loopback_host(parts->host);
}

CurlHandles::CurlHandles() {
  start_curl_once();
  // Creating the first handle doubles as the test behind usable(); it then waits in the pool for
  // the first take().
  if (CURL* h = curl_easy_init(); h != nullptr) {
    idle_.push_back(h);
    usable_ = true;
  }
}

// Frees idle handles only, so every exchange must have ended and returned its handle before the
// pool goes.
CurlHandles::~CurlHandles() {
  for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
}

// Hands out the handle returned last, or a new one when none is idle, so the pool grows to the
// largest number of exchanges run at once. The new handle is made outside the lock and may be
// null.
void* CurlHandles::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      void* h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  return curl_easy_init();
}

void CurlHandles::give_back(void* handle) {
  std::lock_guard lock(mutex_);
  idle_.push_back(handle);
}

std::expected<HttpAnswer, TransportFailure> http_exchange(CurlHandles& handles, const HttpRequest& request,
                                                          const ExchangeRules& rules) {
  if (!request_text_allowed(request)) return std::unexpected(TransportFailure::not_sent);
  if (!address_allowed(request.url, rules.loopback_http)) return std::unexpected(TransportFailure::disallowed_address);
  HandleLease lease(handles);
  if (lease.get() == nullptr) return std::unexpected(TransportFailure::not_sent);
  std::string method = request.method;
  std::string url = request.url;
  // The limit is the whole exchange's, the redirects followed included.
  const auto deadline = std::chrono::steady_clock::now() + rules.request_timeout;
  // With max_redirects at 2, up to three requests go out, and a redirect in the third answer
  // fails.
  for (int redirects = 0;; ++redirects) {
    const auto time_left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (time_left <= std::chrono::milliseconds::zero()) return std::unexpected(TransportFailure::timed_out);
    // Compared with the first address, not the previous hop: the token is left out at a foreign
    // origin and sent again if the chain returns.
    const bool with_bearer = urls_share_origin(url, request.url);
    auto answer = perform_once(lease.get(), method, url, request, with_bearer, rules, time_left);
    // With max_redirects at 0 a redirect status is an answer like any other, and the caller reads
    // its status, location and range.
    if (!answer || rules.max_redirects == 0 || !is_redirect(answer->status)) return answer;
    if (redirects == rules.max_redirects || !answer->location) {
      return std::unexpected(TransportFailure::redirect_failed);
    }
    auto next = resolve(url, *answer->location);
    // A Location header may be relative, so the grammar and address rules are applied to the
    // resolved address, before anything is sent to it.
    if (!next || !is_request_address(*next)) return std::unexpected(TransportFailure::redirect_failed);
    if (!address_allowed(*next, rules.loopback_http)) return std::unexpected(TransportFailure::disallowed_address);
    // 303 turns every method into GET, 301 and 302 only POST. A PUT answered with 302, or any
    // request answered with 307 or 308, is sent again with its method and body.
    if (answer->status == 303 || ((answer->status == 301 || answer->status == 302) && method == "POST")) {
      method = "GET";  // sends no body
    }
    url = std::move(*next);
  }
}

}  // namespace quillory::desktop
