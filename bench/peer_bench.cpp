// Reading a stack's peer record whose retry list and kept map hold 1,000,
// 10,000 and 40,000 notes (a pass reads it with the store's connection
// held). Each benchmark reads 40,000 entries in all (forty records of 1,000,
// four of 10,000, one of 40,000), so the ratios are per-entry costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sync_ids.h"
#include "core/sync/peers/peer.h"

namespace {

using namespace quillory;
using bench::note_id;

constexpr const char* kDevice = "01HZZZZZZZZZZZZZZZZZZZZZZA";
constexpr int kEntries = 40'000;

// The retry list in the reverse of the kept map's order.
std::string peer_with_kept(int count) {
  std::string retry, kept;
  for (int i = 0; i < count; ++i) {
    retry += (i == 0 ? "\"" : ",\"") + note_id(count - 1 - i) + "\"";
    kept += (i == 0 ? "\"" : ",\"") + note_id(i) + R"(":{"at":"2026-01-01T00:00:00.000Z"})";
  }
  return std::string(R"({")") + kDevice + R"(":{"retry":[)" + retry + R"(],"kept":{)" + kept + "}}}";
}

void BM_PeerRecordRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = peer_with_kept(count);
  for (auto _ : state) {
    for (int i = 0; i < kEntries / count; ++i) {
      const PeerMap peers = sync_cursors_from_text(text);
      if (peers.at(kDevice).kept.size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "read failed\n");
        std::exit(1);
      }
    }
  }
}
BENCHMARK(BM_PeerRecordRead)->Arg(1'000)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("peer record read, per entry: 10,000 vs 1,000", "BM_PeerRecordRead/10000", "BM_PeerRecordRead/1000",
                  1.3);
    r.print_ratio("peer record read, per entry: 40,000 vs 1,000", "BM_PeerRecordRead/40000", "BM_PeerRecordRead/1000",
                  1.3);
  });
}
