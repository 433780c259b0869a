/*
 * Plays the token endpoint for refresh grants. The loopback server calls answer() from its
 * connection threads, which checks the request's shape and client first, then a forced refusal,
 * then whether the refresh token is accepted, and only then issues a token. The setters may be
 * called meanwhile, as the settings share one mutex, while the request counts are atomics.
 */
#include "core/json/value/json_value.h"
#include "desktop/drives/testing/fake_token_endpoint.h"

#include <thread>

namespace quillory::desktop::testing {

FakeTokenEndpoint::FakeTokenEndpoint(std::string client_id, std::optional<std::string> client_secret)
    : client_id_(std::move(client_id)), client_secret_(std::move(client_secret)),
      server_([this](const FakeRequest& r) { return answer(r); }) {}

void FakeTokenEndpoint::accept(const std::string& refresh_token) {
  std::lock_guard lock(mutex_);
  accepted_.insert(refresh_token);
}

void FakeTokenEndpoint::revoke(const std::string& refresh_token) {
  std::lock_guard lock(mutex_);
  accepted_.erase(refresh_token);
}

void FakeTokenEndpoint::set_lifetime(std::optional<std::uint64_t> seconds) {
  std::lock_guard lock(mutex_);
  lifetime_ = seconds;
}

void FakeTokenEndpoint::rotate(bool on) {
  std::lock_guard lock(mutex_);
  rotate_ = on;
}

void FakeTokenEndpoint::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeTokenEndpoint::refuse_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(error);
}

FakeAnswer FakeTokenEndpoint::answer(const FakeRequest& r) {
  ++requests_;
  const int now = ++at_once_;
  int most = most_at_once_.load();
  // Raises the peak without a lock. A failed exchange reloads most: a thread with 3 that finds
  // another has just written 4 stops, leaving 4.
  while (now > most && !most_at_once_.compare_exchange_weak(most, now)) {
  }
  std::chrono::milliseconds delay;
  {
    // The delay is copied so that the sleep happens unlocked; sleeping under the mutex would make
    // overlapping requests take turns.
    std::lock_guard lock(mutex_);
    delay = delay_;
  }
  std::this_thread::sleep_for(delay);
  FakeRequest form = r;
  form.query = r.body;  // the form reads like a query
  FakeAnswer out;
  {
    std::lock_guard lock(mutex_);
    // An endpoint set up without a secret refuses a request that sends one, even an empty one.
    const bool client_ok = form.param("client_id") == client_id_ &&
                           (client_secret_ ? form.param("client_secret") == *client_secret_ : !form.has_param("client_secret"));
    if (r.path != "/token" || r.method != "POST" || form.param("grant_type") != "refresh_token" || !client_ok) {
      out = FakeAnswer::json(400, R"({"error":"invalid_request"})");
    } else if (refusal_) {
      out = FakeAnswer::json(400, nlohmann::json{{"error", *refusal_}, {"error_description", "AADSTS50076: the user must sign in again"}}.dump());
    } else if (!accepted_.contains(form.param("refresh_token"))) {
      out = FakeAnswer::json(400, R"({"error":"invalid_grant","error_description":"expired"})");
    } else {
      nlohmann::json body = {{"access_token", "access-" + std::to_string(++issued_)}, {"token_type", "Bearer"}};
      // With no lifetime set, expires_in is left out altogether.
      if (lifetime_) body["expires_in"] = *lifetime_;
      if (rotate_) {
        // Shares the number of the access token just issued: "access-2" comes with
        // "refresh-rotated-2".
        const std::string next = "refresh-rotated-" + std::to_string(issued_);
        accepted_.erase(form.param("refresh_token"));
        accepted_.insert(next);
        body["refresh_token"] = next;
      }
      out = FakeAnswer::json(200, body.dump());
    }
  }
  --at_once_;
  return out;
}

}  // namespace quillory::desktop::testing
