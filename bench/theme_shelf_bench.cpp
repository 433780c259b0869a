// The theme shelf's download against the bare transfer it wraps: a 33 MiB
// package fetched from a loopback HTTPS shelf through theme_shelf_fetch
// (size cap, https-only rules, the stop and cancel checks, the shared handle
// pool) against one bare libcurl easy transfer of the same file with the
// same authority, appended to a string (target: at most 1.2x). Both run
// interleaved; the ratio uses each one's best run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "desktop/themes/testing/shelf_server.h"
#include "desktop/themes/theme_shelf_state.h"

namespace {

using namespace quillory;
using desktop::testing::ShelfServer;
using desktop::testing::TestCa;

constexpr std::size_t kPackageBytes = 34'603'008;  // the largest package the shelf may list
constexpr const char* kPath = "themes/files/quillory-theme-big.zip";

struct Shelf {
  TestCa ca;
  ShelfServer server{ca};
  std::shared_ptr<desktop::ThemeShelf> client = desktop::theme_shelf_new(server.origin(), ca.pem_path());
  Shelf() {
    std::string body(kPackageBytes, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
    server.put(std::string("/") + kPath, std::move(body));
  }
};

Shelf& shelf() {
  static Shelf s;
  return s;
}

void BM_ShelfFetch33MiB(benchmark::State& state) {
  Shelf& s = shelf();
  for (auto _ : state) {
    auto got = desktop::theme_shelf_fetch(*s.client, kPath, std::chrono::seconds(60), kPackageBytes);
    if (!got || got->size() != kPackageBytes) state.SkipWithError("the download failed");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_ShelfFetch33MiB)->Unit(benchmark::kMillisecond);

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareCurlFetch33MiB(benchmark::State& state) {
  Shelf& s = shelf();
  const std::string url = s.server.origin() + kPath;
  const std::string ca = s.ca.pem_path().string();
  CURL* h = curl_easy_init();
  for (auto _ : state) {
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(h) != CURLE_OK || body.size() != kPackageBytes) state.SkipWithError("the download failed");
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(h);
}
BENCHMARK(BM_BareCurlFetch33MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("shelf download 33 MiB vs bare libcurl", "BM_ShelfFetch33MiB", "BM_BareCurlFetch33MiB", 1.2);
  });
}
