// The stream command's two halves for a stack of 10,000 live notes: the store
// read (rows in display order) and the answer's JSON text, each against the
// same work for a stack of 100 notes, so the cost per row shows.
#include <benchmark/benchmark.h>

#include "bench/corpora.h"
#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/json/json_writer.h"
#include "core/store/stream/stream_query.h"
#include "desktop/payloads/answers/search_answers.h"

namespace {

using namespace quillory;

constexpr const char* kLarge = "01HZZZZZZZZZZZZZZZZZZZZZL1";
constexpr const char* kSmall = "01HZZZZZZZZZZZZZZZZZZZZZS1";
constexpr int kLargeNotes = 10'000;
constexpr int kSmallNotes = 100;

const Store& bench_store() {
  // Both stacks are filled with the same ids: the large one's are renamed
  // (same length) before the small one is made.
  static const auto* f = quillory::bench::open_filled_store([](Connection& c) -> Status {
    if (auto r = quillory::bench::fill_stream_stack(c, kLarge, kLargeNotes); !r) return r;
    if (auto r = execute(c, "UPDATE notes SET id = 'L' || substr(id, 2)", {}); !r) {
      return fail(core_error_from_sqlite(r.error()));
    }
    return quillory::bench::fill_stream_stack(c, kSmall, kSmallNotes);
  });
  return *f->store;
}

StreamIndex read_stream(const char* stack) {
  auto r = stream_index_query(bench_store(), StreamQuery{stack, StreamFilter::all, StreamSort::newest, std::nullopt});
  if (!r) {
    std::fprintf(stderr, "stream: %s\n", r.error().display().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

void BM_StreamRead(benchmark::State& state, const char* stack) {
  for (auto _ : state) {
    auto r = read_stream(stack);
    benchmark::DoNotOptimize(r.rows.data());
  }
}
BENCHMARK_CAPTURE(BM_StreamRead, large, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamRead, small, kSmall)->Unit(benchmark::kMillisecond);

void BM_StreamAnswerText(benchmark::State& state, const char* stack) {
  const StreamIndex index = read_stream(stack);
  for (auto _ : state) {
    std::string text = json_to_string(index);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK_CAPTURE(BM_StreamAnswerText, large, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamAnswerText, small, kSmall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)bench_store();  // filled before any timing starts
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("stream read, 10,000 notes vs 100", "BM_StreamRead/large", "BM_StreamRead/small", 100);
    reporter.print_ratio("stream answer text, 10,000 notes vs 100", "BM_StreamAnswerText/large", "BM_StreamAnswerText/small", 100);
  });
}
