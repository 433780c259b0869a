// A provider's sign-in servers on loopback for tests: an authorization page
// that answers with a 302 to the redirect URI (with the code and the state,
// or an error), a token endpoint that checks the client id, the redirect URI
// and PKCE (the S256 of the verifier must equal the challenge), and a profile
// endpoint; the token endpoint also renews "refresh-token" with "access-2".
// A fake browser follows the address the opener was given with
// libcurl, redirects included, on a thread of its own.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/accounts/oauth/oauth_text.h"
#include "desktop/accounts/oauth_providers.h"
#include "desktop/drives/testing/loopback_server.h"

namespace quillory::desktop::testing {

struct FakeAuthorization {
  std::string client_id = "ms-client";
  std::string code = "the-code";
  std::optional<std::string> browser_error;       // e.g. "access_denied"
  bool error_without_state = false;               // the error redirect carries no state, as some refusals do
  bool give_refresh_token = true;
  std::string profile = R"({"mail":"  user@example.com ","userPrincipalName":"upn@example.com"})";

  std::mutex mutex;
  std::string challenge;
  std::string redirect_uri;
  std::atomic<int> exchanges{0};
  std::atomic<int> pkce_failures{0};

  LoopbackServer server{[this](const FakeRequest& r) { return answer(r); }};

  OAuthProvider provider(DriveProvider kind = DriveProvider::onedrive) const {
    OAuthProvider p;
    p.kind = kind;
    p.authorization_endpoint = server.base() + "/authorize";
    p.token_endpoint = server.base() + "/token";
    p.profile_endpoint = server.base() + "/me";
    p.client.client_id = client_id;
    return p;
  }

  static std::string form_value(std::string_view body, std::string_view name) {
    std::string_view rest = body;
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      const auto eq = pair.find('=');
      if (pair.substr(0, eq) == name) return desktop::form_decode(pair.substr(eq + 1));
      if (amp == std::string_view::npos) break;
      rest = rest.substr(amp + 1);
    }
    return {};
  }

  FakeAnswer answer(const FakeRequest& r) {
    std::lock_guard lock(mutex);
    if (r.method == "GET" && r.path == "/authorize") {
      if (r.param("client_id") != client_id || r.param("code_challenge_method") != "S256") {
        return FakeAnswer::status_only(400);
      }
      challenge = r.param("code_challenge");
      redirect_uri = r.param("redirect_uri");
      std::string to = redirect_uri + "?";
      if (!(browser_error && error_without_state)) to += "state=" + r.param("state") + "&";
      to += browser_error ? "error=" + *browser_error + "&error_description=The+user+said+no" : "code=" + code;
      return FakeAnswer::status_only(302).with("Location", to);
    }
    if (r.method == "POST" && r.path == "/token" && form_value(r.body, "grant_type") == "refresh_token") {
      if (form_value(r.body, "refresh_token") != "refresh-token") return FakeAnswer::json(400, R"({"error":"invalid_grant"})");
      return FakeAnswer::json(200, R"({"access_token":"access-2","token_type":"Bearer","expires_in":3600})");
    }
    if (r.method == "POST" && r.path == "/token") {
      ++exchanges;
      const std::string verifier = form_value(r.body, "code_verifier");
      if (oauth_code_challenge(verifier) != challenge) {
        ++pkce_failures;
        return FakeAnswer::json(400, R"({"error":"invalid_grant"})");
      }
      if (form_value(r.body, "code") != code || form_value(r.body, "redirect_uri") != redirect_uri ||
          form_value(r.body, "client_id") != client_id ||
          form_value(r.body, "grant_type") != "authorization_code") {
        return FakeAnswer::json(400, R"({"error":"invalid_request"})");
      }
      std::string body = R"({"access_token":"access-token","token_type":"Bearer","expires_in":3600)";
      if (give_refresh_token) body += R"(,"refresh_token":"refresh-token")";
      return FakeAnswer::json(200, body + "}");
    }
    if (r.method == "GET" && r.path == "/me") {
      if (r.header("authorization") != "Bearer access-token") return FakeAnswer::status_only(401);
      return FakeAnswer::json(200, profile);
    }
    return FakeAnswer::status_only(404);
  }
};

// Follows an address as a browser would, redirects included, on its own
// thread; joined by the destructor.
class FakeBrowser {
 public:
  ~FakeBrowser() {
    for (auto& t : threads_) t.join();
  }
  // Where "localhost" takes the browser (for example "127.0.0.1" or
  // "[::1]"); empty leaves it to the resolver.
  std::string localhost_to;

  bool open(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    threads_.emplace_back([url, to = localhost_to] { get(url, true, to); });
    return true;
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  static long get(const std::string& url, bool follow, const std::string& localhost_to = {}) {
    CURL* h = curl_easy_init();
    long status = 0;
    curl_slist* connect_to = nullptr;
    if (!localhost_to.empty()) {
      connect_to = curl_slist_append(nullptr, ("localhost::" + localhost_to + ":").c_str());
      curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(connect_to);
    return status;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::thread> threads_;
};

}  // namespace quillory::desktop::testing
