// A launch that names many text files (a shell pattern over a large folder):
// the cost per file of scanning the command line and of queueing the files
// for the import screen, at 1,000 and at 10,000 files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "desktop/launch/launch.h"
#include "desktop/launch/launch_args.h"
#include "desktop/windows/window_look.h"

namespace {

using namespace quillory::desktop;

// A folder of `count` text files, removed with the object.
struct FileFolder {
  std::filesystem::path path;
  std::vector<std::string> args{"quillory"};

  explicit FileFolder(std::size_t count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillory-launch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "note-" + std::to_string(i) + ".txt";
      std::ofstream(path / name) << "x";
      args.push_back(name);
    }
  }
  ~FileFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void BM_LaunchArgs(benchmark::State& state) {
  const FileFolder folder(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(launch_args_parse(folder.args, folder.path));
}
BENCHMARK(BM_LaunchArgs)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_OpenFilesQueue(benchmark::State& state) {
  std::vector<std::string> files;
  for (std::int64_t i = 0; i < state.range(0); ++i) files.push_back("/home/user/notes/note-" + std::to_string(i) + ".txt");
  for (auto _ : state) {
    OpenFilesQueue queue;
    benchmark::DoNotOptimize(queue.add(files));
    benchmark::DoNotOptimize(queue.take(kMainWindowLabel));
  }
}
BENCHMARK(BM_OpenFilesQueue)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_per_item("launch naming many text files, per file", "BM_LaunchArgs/1000", 1'000, "BM_LaunchArgs/10000",
                     10'000, 1.3);
    r.print_per_item("queueing files for the import screen, per file", "BM_OpenFilesQueue/1000", 1'000,
                     "BM_OpenFilesQueue/10000", 10'000, 1.3);
  });
}
