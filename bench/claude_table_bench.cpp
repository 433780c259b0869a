// Claude's text of a crafted 1 MB table body next to the plain text of the
// same body, its floor: both parse and sanitise the body, then walk it once.
// The table is one row of 22,000 cells each spanning 64 columns, then 26,000
// rows of one cell: a walk that visits every column at every row start does
// 36 billion steps on it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "core/body/body_parts.h"
#include "core/claude/claude_text.h"

namespace {

const std::string& crafted_table() {
  static const std::string html = [] {
    std::string out = "<table><tbody><tr>";
    for (int i = 0; i < 22'000; ++i) out += "<td colspan=\"64\">x</td>";
    out += "</tr>";
    for (int i = 0; i < 26'000; ++i) out += "<tr><td>x</td></tr>";
    out += "</tbody></table>";
    return out;
  }();
  return html;
}

void BM_CraftedTableClaudeText(benchmark::State& state) {
  const std::string& html = crafted_table();
  for (auto _ : state) benchmark::DoNotOptimize(quillory::body_claude_text(html).text.data());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_CraftedTableClaudeText)->Unit(benchmark::kMillisecond);

void BM_CraftedTablePlainText(benchmark::State& state) {
  const std::string& html = crafted_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillory::body_plain_text_of_html(html, quillory::keep_no_picture()).text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_CraftedTablePlainText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_beside("Claude text of the crafted 1 MB table", "BM_CraftedTableClaudeText",
                          "its plain text", "BM_CraftedTablePlainText");
  });
}
