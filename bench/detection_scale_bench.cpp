// Detection costs that must grow with the note, not its square: the cost per
// line of a note of 1,000 and of 10,000 lines that each hold a keyword and a
// link (every link is a range the secret-like token scan must stay clear of),
// and the cost per run of a search walking past 1,000 and 10,000 runs that
// each use up a match attempt's budget.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "core/detection/detect.h"
#include "core/detection/regex.h"

namespace {

using namespace quillory;

std::string keyword_link_lines(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "key https://a.b\n";
  return text;
}

void BM_KeywordLinkLines(benchmark::State& state) {
  const std::string text = keyword_link_lines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Detection d = detect_analyze(text, {}, DetectionOptions{}, DateTime{});
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_KeywordLinkLines)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Runs of hyphens after a word character: each attempt there backtracks over
// the whole run, past a budget made small so that runs stay short.
std::string costly_runs(std::size_t runs) {
  std::string text;
  for (std::size_t i = 0; i < runs; ++i) text += "a" + std::string(3'000, '-') + " tok" + std::to_string(i) + "abcdefghijklmnopq\n";
  return text;
}

void BM_WalkPastCostlyRuns(benchmark::State& state) {
  const std::size_t runs = static_cast<std::size_t>(state.range(0));
  const std::string text = costly_runs(runs);
  const detect::Regex long_token(R"(\b[A-Za-z0-9_-]{20,}\b)", detect::Limits{.match = 1'000, .depth = 10'000});
  for (auto _ : state) {
    std::size_t found = 0;
    long_token.for_each(text, [&](const detect::RegexMatch&) { ++found; });
    if (found != runs) state.SkipWithError("a token was missed");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WalkPastCostlyRuns)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_per_item("detection of `key https://a.b` lines, per line", "BM_KeywordLinkLines/1000", 1'000,
                     "BM_KeywordLinkLines/10000", 10'000, 1.3);
    r.print_per_item("search past runs over the match budget, per run", "BM_WalkPastCostlyRuns/1000", 1'000,
                     "BM_WalkPastCostlyRuns/10000", 10'000, 1.3);
  });
}
