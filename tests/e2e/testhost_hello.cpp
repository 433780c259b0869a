/*
 * Joins the program's native sign-in component to a verifier whose answer is one stored value.
 * hello_use_fake makes the verifier and shares it between the back end's host and its caller;
 * hello_control then changes the value through the caller's share, and the next verify call reads
 * it. A verdict holds until another request replaces it, so hello_use_fake has to run before the
 * route is served.
 */
#include "core/json/value/json_value.h"
#include "tests/e2e/testhost_hello.h"

#include <atomic>
#include <optional>
#include <string>

#include "desktop/hello/hello_host.h"
#include "desktop/native/hello/hello_native.h"
#include "desktop/native/hello/user_verifier.h"

namespace quillory::testhost {

using Verdict = native::UserVerifier::Verdict;

// Stays outside the unnamed namespace because the header declares this same type for its callers.
class FakeHelloVerifier final : public native::UserVerifier {
 public:
  bool action_known() override { return true; }
  Verdict verify(const void* /*window*/) override { return verdict.load(); }
  // Atomic, since a request thread may set it while another thread is in verify.
  std::atomic<Verdict> verdict{Verdict::authorized};
};

namespace {

// Stands for the main window's native handle: the component only checks it is there.
const int kWindowToken = 0;

// Matches exactly, so "Authorized" with a capital gives none.
std::optional<Verdict> verdict_named(std::string_view name) {
  if (name == "authorized") return Verdict::authorized;
  if (name == "dismissed") return Verdict::dismissed;
  if (name == "denied") return Verdict::denied;
  if (name == "unavailable") return Verdict::unavailable;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<FakeHelloVerifier> hello_use_fake(desktop::Backend& backend) {
  auto verifier = std::make_shared<FakeHelloVerifier>();
  auto host = std::make_shared<desktop::HelloHost>();
  // Holds its own share of the verifier, which therefore lives as long as this callable even if
  // the caller lets go.
  host->native = [verifier](std::int32_t op, const void* window, const char16_t* credential,
                            const std::uint8_t* challenge, std::uint8_t* out) {
    return native::hello_native_with(*verifier, op, window, credential, challenge, out);
  };
  host->window = [](std::string_view) -> std::optional<desktop::HelloWindow> {
    return desktop::HelloWindow{true, &kWindowToken};
  };
  backend.set_hello_host(std::move(host));
  return verifier;
}

HttpResponse hello_control(FakeHelloVerifier& verifier, std::string_view token, const HttpRequest& request) {
  if (request.header("x-test-token") != std::optional<std::string_view>(token)) return HttpResponse::text(403, "forbidden");
  if (request.method != "POST") return HttpResponse::text(405, "method not allowed");
  auto args = nlohmann::json::parse(request.body, nullptr, false);
  // Stays empty for malformed JSON, a missing or non-string field and an unknown name alike; all
  // end in the same 400, with the earlier verdict kept.
  std::optional<Verdict> verdict;
  if (args.is_object() && args.contains("verdict") && args["verdict"].is_string()) {
    verdict = verdict_named(args["verdict"].get<std::string>());
  }
  if (!verdict) return HttpResponse::text(400, "expected {\"verdict\": \"authorized\"|\"dismissed\"|\"denied\"|\"unavailable\"}");
  verifier.verdict = *verdict;
  HttpResponse r;
  r.with("Content-Type", "application/json");
  r.body = R"({"ok":true,"value":null})";
  return r;
}

}  // namespace quillory::testhost
