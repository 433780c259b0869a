// A name that rebinds between lookups must not take a fetch anywhere but the
// address that was checked. The system resolver of this test program is
// replaced by one that answers a name's first lookup with one address and
// every later lookup with another, as a hostile name server would; every
// other name goes to the real resolver. Both addresses are loopback ones here
// (the fetcher's local form), each with its own server, so the title shows
// which one the request reached.
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "desktop/drives/testing/loopback_server.h"
#include "desktop/link_fetch/link_fetcher.h"
#include "desktop/link_fetch/link_fetcher_test_support.h"

namespace {

struct Rebinding {
  std::string first;
  std::string later;
  int lookups = 0;
};

std::mutex rebinding_mutex;
std::map<std::string, Rebinding> rebinding_names;  // names lower case, without trailing dots

std::string name_key(std::string name) {
  while (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  std::string answer;
  if (node != nullptr) {
    std::lock_guard lock(rebinding_mutex);
    if (auto it = rebinding_names.find(name_key(node)); it != rebinding_names.end()) {
      answer = it->second.lookups++ == 0 ? it->second.first : it->second.later;
    }
  }
  if (answer.empty()) return real(node, service, hints, found);
  addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
  numeric.ai_flags |= AI_NUMERICHOST;
  return real(answer.c_str(), service, &numeric, found);
}

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeRequest;
using testing::LoopbackServer;

FakeAnswer page(std::string title) {
  return FakeAnswer::bytes(200, "<title>" + title + "</title>").with("Content-Type", "text/html");
}

class LinkFetcherRebinding : public ::testing::Test {
 protected:
  // The address the first lookup gives (standing in for a public one) and
  // the loopback server a second lookup would reach, on the same port.
  LoopbackServer loopback{[](const FakeRequest&) { return page("Loopback admin"); }};
  LoopbackServer checked{[](const FakeRequest&) { return page("Checked page"); },
                         asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.2"), loopback.port())};
  LinkFetcher fetcher = LinkFetcherTestAccess::local_allowed();

  // Starts the name over: its next lookup is the first.
  static void rebind() {
    std::lock_guard lock(rebinding_mutex);
    rebinding_names["rb-att.test"] = {"127.0.0.2", "127.0.0.1"};
  }
  void TearDown() override {
    std::lock_guard lock(rebinding_mutex);
    rebinding_names.clear();
  }

  std::expected<std::string, CommandError> fetch(const std::string& link) {
    LinkFetchContext context{"note", link, []() -> std::expected<void, CommandError> { return {}; }};
    return fetcher.fetch_title(context, std::chrono::steady_clock::now() + 8s);
  }
};

TEST_F(LinkFetcherRebinding, ARebindingNameReachesOnlyTheAddressChecked) {
  const std::string port = std::to_string(loopback.port());
  checked.script("GET /go", FakeAnswer::bytes(302, "").with("Location", "http://rb-att.test.:" + port + "/"));
  const std::string links[] = {
      "http://rb-att.test.:" + port + "/",
      "http://RB-ATT.test:" + port + "/",
      checked.base() + "/go",  // a redirect from an address to the name
  };
  for (const auto& link : links) {
    rebind();
    auto title = fetch(link);
    EXPECT_TRUE(title && *title == "Checked page") << link << ": " << (title ? *title : title.error().code);
  }
  EXPECT_TRUE(loopback.log().empty());
}

}  // namespace
}  // namespace quillory::desktop
