// quillory-fake-drives [--google-account A] [--onedrive-account B]
//
// An in-memory Google Drive and OneDrive on 127.0.0.1 for the browser tests,
// with one token endpoint that takes any authorization code and any refresh
// token of this run. Several test hosts may share it (two PCs on one drive).
// Prints, as its first line, the services.json keys that point a test host
// at it, and runs until SIGINT or SIGTERM. Never installed.
#include <signal.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "core/json/value/json_value.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/loopback_server.h"

namespace {

using quillory::desktop::testing::FakeAnswer;
using quillory::desktop::testing::FakeRequest;

int usage() {
  std::cerr << "usage: quillory-fake-drives [--google-account A] [--onedrive-account B]\n";
  return 2;
}

// Both grants: an authorization code gives a refresh token, a refresh token a
// new access token. The drives take any bearer token.
FakeAnswer token_answer(const FakeRequest& r, std::atomic<int>& issued) {
  FakeRequest form = r;
  form.query = r.body;  // a form reads like a query
  if (r.method != "POST" || r.path != "/token") return FakeAnswer::json(400, R"({"error":"invalid_request"})");
  const std::string access = "access-" + std::to_string(++issued);
  nlohmann::json out = {{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", 3600}};
  const std::string grant = form.param("grant_type");
  if (grant == "authorization_code") {
    out["refresh_token"] = "refresh-" + form.param("code");
  } else if (grant != "refresh_token" || !form.param("refresh_token").starts_with("refresh-")) {
    return FakeAnswer::json(400, R"({"error":"invalid_grant"})");
  }
  return FakeAnswer::json(200, out.dump());
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace quillory::desktop::testing;
  std::string google_account = "me@example.com";
  std::string onedrive_account = "me@example.com";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--google-account") {
      google_account = value;
    } else if (arg == "--onedrive-account") {
      onedrive_account = value;
    } else {
      return usage();
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  FakeGoogleDrive google;
  FakeOneDrive onedrive;
  google.set_account(google_account);
  onedrive.set_account(onedrive_account);
  std::atomic<int> issued{0};
  LoopbackServer tokens([&issued](const FakeRequest& r) { return token_answer(r, issued); });

  const nlohmann::json services = {
      {"googleClientId", "test-google"},       {"microsoftClientId", "test-microsoft"},
      {"googleTokenEndpoint", tokens.base() + "/token"}, {"microsoftTokenEndpoint", tokens.base() + "/token"},
      {"googleApiBase", google.base()},        {"graphApiBase", onedrive.base()},
  };
  std::cout << services.dump() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quillory-fake-drives: " << e.what() << "\n";
  return 1;
}
