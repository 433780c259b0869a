// The drive clients against bare libcurl doing the same requests, both on the
// same loopback fake drive (targets: Google Drive list of 5,000 files in five
// pages at most 1.3x five bare GETs with a bare nlohmann parse; OneDrive put
// of 20,000,000 bytes by upload session and get of 25 MiB at most 1.2x the
// same requests with bare libcurl; Google Drive put of 50,000,000 bytes by
// resumable session, where every fourth piece is kept only in half or
// answered 503 once, at most 1.3x the same upload with no faults: the
// client's waits are scaled to milliseconds, so the figure is the work of
// asking the session and sending again). After the table, a load figure: 4 threads
// x 300 mixed operations on one client with a 2-second token lifetime, the
// refreshes counted at the fake token endpoint.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/json/value/json_value.h"
#include "desktop/accounts/accounts.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/drives/google/google_drive_client.h"
#include "desktop/drives/onedrive/onedrive_client.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/drives/testing/fake_tokens.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/drives/testing/upload_faults.h"
#include "desktop/drives/testing/memory_credentials.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

// Also the expected count in both list benchmarks; a listing that comes back short or long is
// reported as an error and not timed as a fast one.
constexpr std::size_t kListed = 5000;
constexpr std::size_t kPutBytes = 20'000'000;
constexpr std::size_t kGetBytes = 25 * 1024 * 1024;
constexpr std::size_t kResumedBytes = 50'000'000;

// Write callback for libcurl, which may call it many times for one answer; `out` is the string set
// as CURLOPT_WRITEDATA. It must return the full size * n, since libcurl takes another count as a
// write error and ends the transfer.
std::size_t keep(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One bare request on a reused handle; the answer body.
std::string bare(CURL* h, const std::string& method, const std::string& url, const std::string& body,
                 const std::vector<std::string>& headers) {
  std::string out;
  curl_slist* list = nullptr;
  for (const auto& line : headers) list = curl_slist_append(list, line.c_str());
  // Puts the options back to their defaults, so the method and body of an earlier PUT cannot carry
  // over into the next GET. The handle's open connections survive the reset, which is what lets
  // successive requests reuse one.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  if (method != "GET") {
    // libcurl keeps this pointer and does not copy the data, so `body` must live until the
    // transfer ends. Setting it selects POST with a body; CURLOPT_CUSTOMREQUEST then replaces the
    // method word, so PUT goes the same way. The explicit size stops libcurl from measuring the
    // body with strlen.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_perform(h);
  // The header list is used by the transfer without being copied, so it can be freed only after
  // curl_easy_perform has returned.
  curl_slist_free_all(list);
  return out;
}

// Owns one easy handle for a benchmark run. It is made outside the timed loop, so the iterations
// share its connections.
struct Handle {
  CURL* h = curl_easy_init();
  ~Handle() { curl_easy_cleanup(h); }
};

// The client is declared after the fake drive and the tokens, so it is destroyed before them. The
// constructor puts the files straight into the fake and then uses the client to learn which
// requests a listing makes.
struct GoogleSetup {
  testing::FakeGoogleDrive fake;
  std::shared_ptr<testing::FakeTokens> tokens = std::make_shared<testing::FakeTokens>();
  std::unique_ptr<GoogleDriveClient> client;
  std::vector<std::string> page_urls;
  GoogleSetup() {
    const std::string app = fake.add_folder("Quillory", "root");
    const std::string big = fake.add_folder("big", app);
    for (std::size_t i = 0; i < kListed; ++i) fake.add_file("file-" + std::to_string(i) + ".json", big, "{}");
    GoogleDriveSettings s;
    s.api_base = fake.base();
    client = std::make_unique<GoogleDriveClient>(tokens, "bench", s);
    (void)client->list("big");  // walks the folders once; they stay cached
    // The first listing also logged the folder lookups. Emptying the log here leaves just the
    // second listing's page requests, and these become page_urls for the bare benchmark to replay;
    // with the lookups left in, the bare side would do extra work.
    fake.server().clear_log();
    (void)client->list("big");
    for (const auto& r : fake.server().log()) page_urls.push_back(fake.base() + r.target);
  }
};

// Built on first use and kept, because the library may call a benchmark function several times
// while it settles the iteration count, and adding 5,000 files each time would be slow. Both list
// benchmarks share it.
GoogleSetup& google() {
  static GoogleSetup setup;
  return setup;
}

void BM_GoogleList5000(benchmark::State& state) {
  auto& g = google();
  for (auto _ : state) {
    auto listed = g.client->list("big");
    if (!listed || listed->size() != kListed) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(listed);
  }
  // Drops the requests logged by this run, so the log does not pile up in the shared fake from one
  // benchmark to the next.
  g.fake.server().clear_log();
}
BENCHMARK(BM_GoogleList5000)->Unit(benchmark::kMillisecond);

void BM_BareList5000(benchmark::State& state) {
  auto& g = google();
  Handle h;
  for (auto _ : state) {
    std::size_t files = 0;
    for (const auto& url : g.page_urls) {
      auto page = nlohmann::json::parse(bare(h.h, "GET", url, {}, {"Authorization: Bearer token-1"}));
      // Adds up the entries of the pages; the total must reach 5,000, which shows that the
      // recorded URLs still cover the whole folder.
      files += page["files"].size();
    }
    if (files != kListed) state.SkipWithError("bare list failed");
  }
  g.fake.server().clear_log();
}
BENCHMARK(BM_BareList5000)->Unit(benchmark::kMillisecond);

// Holds what both sides of the OneDrive comparisons share. The 20,000,000 bytes to send are made
// once, outside the timing, and blobs/get.bin is uploaded here, so the get benchmarks can run
// without a put benchmark before them.
struct OneDriveSetup {
  testing::FakeOneDrive fake;
  std::shared_ptr<testing::FakeTokens> tokens = std::make_shared<testing::FakeTokens>();
  std::unique_ptr<OneDriveClient> client;
  std::string put_bytes = std::string(kPutBytes, 'p');
  OneDriveSetup() {
    OneDriveSettings s;
    s.api_base = fake.base();
    client = std::make_unique<OneDriveClient>(tokens, "bench", s);
    (void)client->put("blobs/get.bin", std::string(kGetBytes, 'g'));
  }
};

OneDriveSetup& onedrive() {
  static OneDriveSetup setup;
  return setup;
}

void BM_OneDrivePut20MB(benchmark::State& state) {
  auto& o = onedrive();
  for (auto _ : state) {
    auto tag = o.client->put("blobs/put.bin", o.put_bytes);
    if (!tag) state.SkipWithError("put failed");
  }
  o.fake.server().clear_log();
}
BENCHMARK(BM_OneDrivePut20MB)->Unit(benchmark::kMillisecond);

void BM_BarePut20MB(benchmark::State& state) {
  auto& o = onedrive();
  Handle h;
  const std::string session_url = o.client->item_url("blobs/put.bin", "createUploadSession");
  // 10 MiB, which is 32 x 327,680 bytes: OneDrive wants the pieces of an upload session, apart
  // from the last, in multiples of 320 KiB.
  constexpr std::size_t kPiece = 10'485'760;
  for (auto _ : state) {
    // Each iteration opens a new session and sends the pieces to the upload URL from its answer.
    // Those PUTs carry just the range header, as the session's URL stands in for the
    // authorization.
    auto session = nlohmann::json::parse(bare(h.h, "POST", session_url,
                                              R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})",
                                              {"Authorization: Bearer token-1", "Content-Type: application/json"}));
    const std::string upload = session["uploadUrl"];
    for (std::size_t first = 0; first < kPutBytes; first += kPiece) {
      // The last piece is shorter. The first has 10,485,760 bytes and the range 0-10485759; the
      // second has 20,000,000 - 10,485,760 = 9,514,240 bytes and the range 10485760-19999999. The
      // end of a range is inclusive, hence the - 1.
      const std::size_t n = std::min(kPiece, kPutBytes - first);
      const std::string range =
          "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + n - 1) + "/" + std::to_string(kPutBytes);
      (void)bare(h.h, "PUT", upload, o.put_bytes.substr(first, n), {range});
    }
  }
  o.fake.server().clear_log();
}
BENCHMARK(BM_BarePut20MB)->Unit(benchmark::kMillisecond);

void BM_OneDriveGet25MiB(benchmark::State& state) {
  auto& o = onedrive();
  for (auto _ : state) {
    auto file = o.client->get("blobs/get.bin");
    if (!file || file->bytes.size() != kGetBytes) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(file);
  }
  o.fake.server().clear_log();
}
BENCHMARK(BM_OneDriveGet25MiB)->Unit(benchmark::kMillisecond);

void BM_BareGet25MiB(benchmark::State& state) {
  auto& o = onedrive();
  Handle h;
  const std::string lookup = o.client->item_url("blobs/get.bin") + "?$select=id,name,size,cTag,file,folder";
  for (auto _ : state) {
    // Two requests for one file: the lookup by path gives the item's id, and the content is then
    // fetched by that id.
    auto item = nlohmann::json::parse(bare(h.h, "GET", lookup, {}, {"Authorization: Bearer token-1"}));
    const std::string content = o.client->item_id_url(item["id"].get<std::string>()) + "/content";
    auto bytes = bare(h.h, "GET", content, {}, {"Authorization: Bearer token-1"});
    if (bytes.size() != kGetBytes) state.SkipWithError("bare get failed");
  }
  o.fake.server().clear_log();
}
BENCHMARK(BM_BareGet25MiB)->Unit(benchmark::kMillisecond);

// Has its own fake drive, so upload faults set here cannot reach the listing benchmarks. The
// "blobs" folder is made up front to keep its creation out of the timed puts.
struct ResumedSetup {
  testing::FakeGoogleDrive fake;
  std::shared_ptr<testing::FakeTokens> tokens = std::make_shared<testing::FakeTokens>();
  std::unique_ptr<GoogleDriveClient> client;
  std::string bytes = std::string(kResumedBytes, 'r');
  ResumedSetup() {
    GoogleDriveSettings s;
    s.api_base = fake.base();
    s.http.durations = testing::fast_durations();
    client = std::make_unique<GoogleDriveClient>(tokens, "bench", s);
    (void)client->create_folder("blobs");
  }
};

ResumedSetup& resumed() {
  static ResumedSetup setup;
  return setup;
}

// Common body of the three upload benchmarks, so they differ in nothing but the faults. The fake
// is shared between them: the faults are set before the loop and cleared after it, or the next
// benchmark would inherit them.
void resumed_put(benchmark::State& state, testing::UploadFaults faults) {
  auto& r = resumed();
  r.fake.upload_faults(faults);
  for (auto _ : state) {
    auto tag = r.client->put("blobs/resumed.bin", r.bytes);
    if (!tag) state.SkipWithError("put failed");
  }
  r.fake.upload_faults({});
  r.fake.server().clear_log();
}

void BM_GooglePut50MB(benchmark::State& state) { resumed_put(state, {}); }
BENCHMARK(BM_GooglePut50MB)->Unit(benchmark::kMillisecond);

void BM_GooglePut50MBPartKept(benchmark::State& state) {
  // Here kept_part is 4,194,304 bytes, which the label in main calls half a piece; the two must be
  // changed together if the client's piece size changes.
  resumed_put(state, {.kind = testing::UploadFaults::Kind::keep_part, .every = 4, .kept_part = 4 * 1024 * 1024});
}
BENCHMARK(BM_GooglePut50MBPartKept)->Unit(benchmark::kMillisecond);

void BM_GooglePut50MB503(benchmark::State& state) {
  resumed_put(state, {.kind = testing::UploadFaults::Kind::fail_503, .every = 4, .kept_part = 0});
}
BENCHMARK(BM_GooglePut50MB503)->Unit(benchmark::kMillisecond);

// 4 threads x 300 mixed operations on one Google Drive client whose tokens
// live 2 seconds (reused until they expire: the 60-second margin is scaled
// down with the lifetime).
void print_load() {
  testing::FakeGoogleDrive fake;
  // The names here have to agree with those below: "client" is also the google_client_id,
  // "refresh" is the saved account's refresh token, and "bench" ties the saved account to the
  // client that uses it.
  testing::FakeTokenEndpoint endpoint("client", std::nullopt);
  endpoint.accept("refresh");
  endpoint.set_lifetime(2);
  auto credentials = std::make_shared<testing::MemoryCredentials>();
  (void)account_saved_write(*credentials, "bench", DriveProvider::google_drive,
                            SavedAccount{.account = "me", .refresh = SecretText("refresh")});
  ServiceSettings services;
  services.google_client_id = "client";
  services.google_token_endpoint = endpoint.url();
  AccountsSettings settings;
  // With a margin of 60 seconds a token that lives 2 seconds would count as due from the start and
  // could not be reused, so the refresh count would say nothing about sharing.
  settings.reuse_margin = std::chrono::seconds(0);
  auto accounts = std::make_shared<Accounts>(oauth_providers(services), credentials, settings);
  GoogleDriveSettings gs;
  gs.api_base = fake.base();
  GoogleDriveClient client(accounts, "bench", gs);
  // Makes requests last long enough to overlap between threads and the run long enough to outlive
  // tokens: 300 operations of one request each already wait 1.5 s per thread.
  fake.server().set_latency(std::chrono::milliseconds(5));
  (void)client.create_folder("load");
  std::atomic<int> failed{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs. The
    // rest is captured by reference, which holds because the threads are joined before these
    // locals go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each thread has 20 names of its own. As 20 and 3 share no factor, a name meets all three
        // operations: file 0 is put at i = 0, its turn at i = 20 is a list and at i = 40 a get.
        // File 1 is asked for at i = 1 but first put at i = 21, so a not-found answer is expected
        // and not counted as a failure.
        const std::string path = "load/t" + std::to_string(t) + "-" + std::to_string(i % 20);
        std::optional<DriveError> error;
        auto note = [&](const auto& r) {
          if (!r) error = r.error();
        };
        switch (i % 3) {
          case 0: note(client.put(path, std::to_string(i))); break;
          case 1: note(client.get(path)); break;  // not found before the path's first put
          default: note(client.list("load")); break;
        }
        if (error && !error->is_not_found()) ++failed;
      }
    });
  }
  // The clock, the fake's files and the counters are read only after the join, when no operation
  // is still running.
  for (auto& th : threads) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A lost file-id entry would let a put make a second file of one name.
  std::size_t duplicates = 0;
  const auto folder = fake.folder_at("Quillory/load");
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      const auto found = fake.children(folder, "t" + std::to_string(t) + "-" + std::to_string(i));
      // Counts the extra files and not the names: three files under one name add 2.
      if (found.size() > 1) duplicates += found.size() - 1;
    }
  }
  // The lifetimes begun are the whole 2-second spans plus the one under way: 5.3 s gives 2 + 1 =
  // 3. About as many refreshes as lifetimes means that the threads share a token; many more would
  // mean that they refresh separately.
  std::printf("load: 1200 operations (5 ms a request) in %.1f s, %d failed; %d token refreshes for %d lifetimes begun, "
              "at most %d at once; %zu files written twice\n",
              seconds, failed.load(), endpoint.requests(), static_cast<int>(seconds / 2.0) + 1, endpoint.most_at_once(),
              duplicates);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the benchmarks make handles and print_load starts its threads, since global
  // initialisation is not thread-safe in every libcurl build.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("Google Drive list, 5,000 files in 5 pages", "BM_GoogleList5000", "BM_BareList5000", 1.3);
    r.print_ratio("OneDrive put, 20,000,000 bytes by upload session", "BM_OneDrivePut20MB", "BM_BarePut20MB", 1.2);
    r.print_ratio("OneDrive get, 25 MiB", "BM_OneDriveGet25MiB", "BM_BareGet25MiB", 1.2);
    // The faulted uploads are measured against the same client without faults, not against bare
    // libcurl, so the ratio shows the cost of recovery alone.
    r.print_ratio("Google Drive put, 50 MB, every 4th piece half kept", "BM_GooglePut50MBPartKept", "BM_GooglePut50MB", 1.3);
    r.print_ratio("Google Drive put, 50 MB, every 4th piece 503 once", "BM_GooglePut50MB503", "BM_GooglePut50MB", 1.3);
    print_load();
  });
}
