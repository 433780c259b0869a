// The link title fetcher against bare libcurl fetching the same page from
// the same loopback server, plus the same title parse (target: at most 1.5x).
// Both use a fresh connection per fetch, as the fetcher must. After the
// table, a time figure: a fetch of a page that stalls past the deadline
// ends at its 8-second deadline.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/link_titles/link_title_text.h"
#include "desktop/drives/testing/loopback_server.h"
#include "desktop/link_fetch/link_fetcher.h"
#include "desktop/link_fetch/link_fetcher_test_support.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

// Times the fetcher and a plain libcurl call on the same page, both ending in a parsed title, so
// the ratio shows what the fetcher adds. They share one loopback server, which starts at first use
// and gives this body to every request, whatever its path. The title stands in the head, before
// some 60,000 bytes of filler. The deadline check uses a server of its own that stalls.
std::string page_body() {
  std::string body = "<!doctype html><html><head><meta charset=utf-8><title>A page worth a title</title></head><body>";
  while (body.size() < 60'000) body += "<p>Some ordinary paragraph text of an ordinary page.</p>";
  return body + "</body></html>";
}

testing::LoopbackServer& server() {
  static testing::LoopbackServer s([body = page_body()](const testing::FakeRequest&) {
    return testing::FakeAnswer::bytes(200, body).with("Content-Type", "text/html; charset=utf-8");
  });
  return s;
}

// The write callback for libcurl, which may deliver one body in several pieces, so each is
// appended. Returning any count other than size * n would make libcurl abort the transfer.
std::size_t keep(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

void BM_LinkFetchTitle(benchmark::State& state) {
  const auto fetcher = LinkFetcherTestAccess::local_allowed();
  // The callback in the context returns success every time.
  const LinkFetchContext context{"note", server().base() + "/page",
                                 []() -> std::expected<void, CommandError> { return {}; }};
  for (auto _ : state) {
    // The deadline is set anew in each iteration. One taken before the loop would be shared by all
    // fetches and run out once they had lasted 8 seconds together.
    auto title = fetcher.fetch_title(context, std::chrono::steady_clock::now() + std::chrono::seconds(8));
    if (!title) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(title);
  }
}
BENCHMARK(BM_LinkFetchTitle)->Unit(benchmark::kMicrosecond);

void BM_BareCurlFetchAndParse(benchmark::State& state) {
  const std::string url = server().base() + "/page";
  for (auto _ : state) {
    // An easy handle keeps its own connection cache, so creating and cleaning up one per iteration
    // is what forces a new connection each time. Reusing the handle could keep the connection open
    // and make this side cheaper.
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    auto title = link_title_parse(body);
    if (!title) state.SkipWithError("bare fetch failed");
    benchmark::DoNotOptimize(title);
  }
}
BENCHMARK(BM_BareCurlFetchAndParse)->Unit(benchmark::kMicrosecond);

void print_deadline_figure() {
  testing::LoopbackServer slow([](const testing::FakeRequest&) {
    auto a = testing::FakeAnswer::bytes(200, "<title>late</title>").with("Content-Type", "text/html");
    // Longer than the 8-second deadline below, so the deadline passes before the stall does.
    a.stall = std::chrono::seconds(12);
    return a;
  });
  const auto fetcher = LinkFetcherTestAccess::local_allowed();
  const LinkFetchContext context{"note", slow.base() + "/slow",
                                 []() -> std::expected<void, CommandError> { return {}; }};
  const auto start = std::chrono::steady_clock::now();
  const auto title = fetcher.fetch_title(context, start + std::chrono::seconds(8));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Met needs both no title and an end within 8.5 seconds, half a second of slack over the printed
  // target: 8.1 s without a title passes, a title after 12 s does not.
  std::printf("%-52s %7.2fs  (target <= 8 s: %s)\n", "fetch of a page stalling 12 s, ended by the deadline",
              seconds, !title && seconds <= 8.5 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before any benchmark creates a handle or starts a server, since global setup belongs
  // ahead of other libcurl use.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("fetch_link_title fetch vs bare libcurl + parse", "BM_LinkFetchTitle", "BM_BareCurlFetchAndParse",
                  1.5);
    print_deadline_figure();
  });
}
