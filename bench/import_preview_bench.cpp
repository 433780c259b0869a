// The memory an import preview takes for each byte of the file, in two
// shapes at two sizes: the worst one for the chunks' own fields (a short line
// and a rule, so every eight bytes make a chunk) and ordinary paragraphs of
// about 500 bytes. Peak heap in use above the process's before the preview
// (sampled every 2 ms), divided by the file's size; the answer is the JSON
// text the page receives. Printed after the table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_store.h"
#include "bench/peak_sampler.h"
#include "bench/ratio_reporter.h"
#include "desktop/commands/import/preview_json.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";

// The heap in use (small blocks and mapped large ones): unlike the resident
// set it falls when a run frees, so each run is measured from its own start.
std::uint64_t heap_bytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::string file_text(bool rules, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 600);
  int i = 0;
  while (out.size() < bytes) {
    if (rules) {
      out += "abc\n---\n";
    } else {
      std::string p = "Entry " + std::to_string(i++) + ": ";
      while (p.size() < 490) p += "the quick brown fox jumps over the lazy dog and keeps running ";
      out += p + "\n\n\n";
    }
  }
  return out;
}

struct Figure {
  double bytes_per_byte = 0;
  double answer_per_byte = 0;
  std::string refused;
};
std::map<std::string, Figure> figures;

void BM_ImportPreview(benchmark::State& state) {
  const bool rules = state.range(0) == 1;
  const auto size = static_cast<std::size_t>(state.range(1)) << 20;
  TempDir dir;
  Store store = quillory::bench::open_store_with_stack(dir.path() / "preview" / "quillory.db", kStack);
  const std::string path = (dir.path() / "file.txt").string();
  {
    std::ofstream(path, std::ios::binary) << file_text(rules, size);
  }
  const auto file_size = static_cast<double>(std::filesystem::file_size(path));
  Figure& figure = figures[std::string(rules ? "rules" : "paragraphs") + ", " + std::to_string(state.range(1)) + " MiB"];
  for (auto _ : state) {
    quillory::bench::PeakSampler sampler(heap_bytes, std::chrono::milliseconds(2));
    std::size_t answer = 0;
    std::string refused;
    {
      desktop::PreviewJsonSink sink;
      const ImportPreviewTotals totals = import_preview_stream(store, {path}, SplitOptions{}, nullptr, nullptr, sink);
      const desktop::PreviewJson json = sink.finish(totals);
      answer = json.text.size();
      if (const auto at = json.text.find("\"error\":{"); at != std::string::npos) refused = json.text.substr(at, 200);
      sampler.stop();
    }
    figure.bytes_per_byte = static_cast<double>(sampler.stop() - sampler.base()) / file_size;
    figure.answer_per_byte = static_cast<double>(answer) / file_size;
    figure.refused = refused;
  }
}
BENCHMARK(BM_ImportPreview)
    ->ArgsProduct({{1, 0}, {1, 16}})
    ->ArgNames({"rules", "MiB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter&) {
    for (const auto& [name, f] : figures) {
      std::printf("%-44s peak %6.1f B per file byte, answer %6.1f B%s%s\n", name.c_str(), f.bytes_per_byte,
                  f.answer_per_byte, f.refused.empty() ? "" : ", refused: ", f.refused.c_str());
    }
  });
}
