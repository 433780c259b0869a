// Finding a suggested edit's place in a body, per item at 1,000 and 10,000
// items: runs of four bullets (each a hidden run that every quoted bullet
// overlaps), and list items that each hold a hidden value (each item's range
// translated past every value before it).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "core/claude/edits/claude_edit_model.h"

namespace {

std::string bullet_runs(int n) {
  std::string out = "<p>";
  for (int i = 0; i < n; ++i) out += "\u2022\u2022\u2022\u2022 ";
  return out + "</p>";
}

std::string items_with_secrets(int n) {
  std::string out = "<ul>";
  for (int i = 0; i < n; ++i) out += "<li><p>item " + std::to_string(i) + " api_key=sk_live_4eC39HqLyjWDarjtT1zdp7dc</p></li>";
  return out + "</ul><p>the end</p>";
}

void BM_EditBulletRuns(benchmark::State& state) {
  const std::string html = bullet_runs(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillory::claude_edit_prepare(html, "\u2022", "x", std::nullopt));
}
BENCHMARK(BM_EditBulletRuns)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_EditSecretItems(benchmark::State& state) {
  const std::string html = items_with_secrets(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillory::claude_edit_prepare(html, "the end", "x", std::nullopt));
}
BENCHMARK(BM_EditSecretItems)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_per_item("suggested edit of a bullet, per run of four", "BM_EditBulletRuns/1000", 1'000,
                            "BM_EditBulletRuns/10000", 10'000, 1.3);
    reporter.print_per_item("suggested edit, per list item with a secret", "BM_EditSecretItems/1000", 1'000,
                            "BM_EditSecretItems/10000", 10'000, 1.3);
  });
}
