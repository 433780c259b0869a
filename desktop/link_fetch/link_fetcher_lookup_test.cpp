// The fetcher's name lookups against hostile name servers. The system
// resolver of this test program is replaced by one that, for the names a test
// lists, either rebinds (answers a name's first lookup with one address and
// every later lookup with another) or asks a name server that never answers
// (a loopback UDP socket that takes the queries and says nothing); every
// other name goes to the real resolver as it is.
//
// Rebinding: both addresses are loopback ones here (the fetcher's local
// form), each with its own server, so the title shows which one the request
// reached.
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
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
// Names looked up through the silent name server at this address.
std::map<std::string, sockaddr_in> silent_names;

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
  std::optional<sockaddr_in> silent;
  if (node != nullptr) {
    std::lock_guard lock(rebinding_mutex);
    if (auto it = rebinding_names.find(name_key(node)); it != rebinding_names.end()) {
      answer = it->second.lookups++ == 0 ? it->second.first : it->second.later;
    }
    if (auto it = silent_names.find(name_key(node)); it != silent_names.end()) silent = it->second;
  }
  if (silent) {
    // The calling thread's resolver state names the silent server only, and
    // gives up after one try of 2 s; the system's settings come back
    // afterwards.
    res_init();
    _res.nscount = 1;
    _res.nsaddr_list[0] = *silent;
    _res.retrans = 2;
    _res.retry = 1;
    const int status = real(node, service, hints, found);
    res_init();
    return status;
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

// A name server that takes every query and never answers.
class SilentNameServer {
 public:
  SilentNameServer() { socket_.bind(asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)); }
  [[nodiscard]] sockaddr_in address() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(socket_.local_endpoint().port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  [[nodiscard]] bool asked() const { return socket_.available() > 0; }

 private:
  asio::io_context io_;
  asio::ip::udp::socket socket_{io_, asio::ip::udp::v4()};
};

std::size_t threads_now() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

// A name server that never answers: each fetch ends at its deadline and
// leaves its lookup to end alone. The server goes only after every lookup
// that asks it has ended.
class LinkFetcherSilent : public ::testing::Test {
 protected:
  SilentNameServer server;
  LinkFetcher fetcher = LinkFetcherTestAccess::local_allowed();

  void SetUp() override {
    std::lock_guard lock(rebinding_mutex);
    silent_names["quiet.example.com"] = server.address();
  }
  void TearDown() override {
    EXPECT_TRUE(link_lookups_wait_ended(30s)) << "a lookup still asks the server";
    std::lock_guard lock(rebinding_mutex);
    silent_names.clear();
  }

  std::expected<std::string, CommandError> fetch(std::chrono::milliseconds within) {
    LinkFetchContext context{"note", "http://quiet.example.com/",
                             []() -> std::expected<void, CommandError> { return {}; }};
    return fetcher.fetch_title(context, std::chrono::steady_clock::now() + within);
  }
};

TEST_F(LinkFetcherSilent, TheFetchEndsAtItsDeadline) {
  const auto start = std::chrono::steady_clock::now();
  auto title = fetch(400ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().code, "link_title");
  // The resolver alone would wait 2 s here (10 s with the system's settings).
  EXPECT_LT(took, 1500ms);
  EXPECT_TRUE(server.asked());  // the lookup did reach the silent server
}

TEST_F(LinkFetcherSilent, LookupsLeftBehindAreBounded) {
  const std::size_t before = threads_now();
  for (int i = 0; i < 6; ++i) {
    auto title = fetch(50ms);
    ASSERT_FALSE(title);
    EXPECT_EQ(title.error().code, "link_title");
  }
  EXPECT_LE(link_lookups_running(), kLinkLookupsMax);
  EXPECT_LE(threads_now(), before + kLinkLookupsMax);
}

}  // namespace
}  // namespace quillory::desktop
