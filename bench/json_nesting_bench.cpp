// A hostile JSON text of deep brackets (145,000 nested arrays, 290 KB, and a
// 2 MiB frame of opening brackets) is refused while it is parsed, at the
// first level too deep: each reader's refusal against reading the bytes once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/json/json_read.h"
#include "desktop/payloads/args/command_args.h"

namespace {

using namespace quillory;

// Times three JSON readers on one shared text of nested arrays and sets each against a std::count
// over the same bytes. Both texts are function-local statics, built on the first call and then
// handed out by reference, so later iterations pay for no copy. The benchmarks reach the ratios in
// main only through their names, so renaming one means changing its string there too.
const std::string& deep() {
  static const std::string text = std::string(145000, '[') + std::string(145000, ']');
  return text;
}
const std::string& frame() {
  // 2,097,152 opening brackets and no closing one, so the text is not valid JSON at any depth
  // limit.
  static const std::string text(2 * 1024 * 1024, '[');
  return text;
}

void BM_ReadTheBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::count(deep().begin(), deep().end(), '['));
}
BENCHMARK(BM_ReadTheBytes)->Unit(benchmark::kMicrosecond);

void BM_DocumentParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(JsonDocument::parse(deep()).has_value());
}
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMicrosecond);

void BM_GenericValueParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json_parse_value(deep()).has_value());
}
BENCHMARK(BM_GenericValueParse)->Unit(benchmark::kMicrosecond);

void BM_InvokePayloadParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(InvokePayload::parse(deep()).has_value());
}
BENCHMARK(BM_InvokePayloadParse)->Unit(benchmark::kMicrosecond);

// Appears in the table only: main gives it no ratio, and the std::count baseline covers the
// 290,000 bytes of deep(), not this text.
void BM_TwoMebibyteFrameParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json_parse_value(frame()).has_value());
}
BENCHMARK(BM_TwoMebibyteFrameParse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    // At 1.0 a refusal costs as much as one pass over the text.
    r.print_ratio("deep brackets: document parse vs reading the bytes", "BM_DocumentParse", "BM_ReadTheBytes", 1.0);
    r.print_ratio("deep brackets: generic value vs reading the bytes", "BM_GenericValueParse", "BM_ReadTheBytes", 1.0);
    r.print_ratio("deep brackets: invoke payload vs reading the bytes", "BM_InvokePayloadParse", "BM_ReadTheBytes",
                  1.0);
  });
}
