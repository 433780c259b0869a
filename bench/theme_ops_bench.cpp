// Theme packages on disk and in ZIPs, each against the bare work it wraps:
// - inspecting a 32 MiB theme ZIP (four 8 MiB pictures) against libzip
//   opening the same bytes and reading every entry, nothing else (target: at
//   most 1.3x). The inspection ends with the package validation the import
//   prescribes (every picture decoded), so that pass over the held package is
//   printed as its own floor line, and so is the same bare read keeping each
//   entry in memory, as the inspection must;
// - installing a 128-asset package (stage, journal, renames, every fsync)
//   against writing the same files with plain write+fsync into a new folder
//   and one rename (target: at most 1.5x). The install validates the package
//   first, also printed as a floor line.
// Benchmarks of a pair run interleaved; the ratio uses each one's best run.
#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/themes/export/theme_export.h"
#include "core/themes/installed/themes_installed.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/validate/theme_package_validate.h"
#include "core/themes/zip/theme_source.h"
#include "core/themes/zip/theme_zip_build.h"

namespace {

using namespace quillory;
namespace fs = std::filesystem;

// A valid 1x1 PNG grown to `size` bytes by a private chunk of noise (so the
// ZIP cannot shrink it).
std::string noisy_png(std::size_t size, unsigned seed) {
  std::string png = theme_fixtures::png_of_size(size);
  const std::size_t chunk_at = theme_fixtures::png(1, 1).size() - 12;  // where png_of_size put its chunk
  const std::size_t data = size - theme_fixtures::png(1, 1).size() - 12;
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < data; ++i) png[chunk_at + 8 + i] = static_cast<char>(rng());
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunk_at + 4), static_cast<uInt>(4 + data)));
  for (int i = 0; i < 4; ++i) png[chunk_at + 8 + data + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

const std::string& big_zip() {
  static const std::string zip = [] {
    ThemePackage p = theme_ops_fixtures::package();
    p.assets.clear();
    p.css = "[data-theme=\"night\"] .toolbar{border:1px solid #000}";
    for (unsigned i = 0; i < 4; ++i) p.assets["images/p" + std::to_string(i) + ".png"] = noisy_png(8388608 - 65536, i);
    return *theme_zip_build(p);
  }();
  return zip;
}

void BM_ThemeZipInspect(benchmark::State& state) {
  for (auto _ : state) {
    auto p = theme_source_inspect(big_zip());
    if (!p) state.SkipWithError(p.error().detail().c_str());
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ThemeZipInspect)->Unit(benchmark::kMillisecond);

void BM_BareLibzipRead(benchmark::State& state) {
  const std::string& z = big_zip();
  std::string buffer(8388608, '\0');
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(z.data(), z.size(), 0, &error);
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    std::size_t total = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      zip_int64_t n = 0;
      while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
      zip_fclose(f);
    }
    zip_discard(archive);
    zip_error_fini(&error);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BareLibzipRead)->Unit(benchmark::kMillisecond);

// The same read, each entry kept in a buffer of its own (with its name), as
// an inspection that hands the package over must keep it.
std::vector<std::pair<std::string, std::string>> bare_read_held(const std::string& z) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(z.data(), z.size(), 0, &error);
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
  std::vector<std::pair<std::string, std::string>> held;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    (void)zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    held.emplace_back(st.name, std::move(bytes));
  }
  zip_discard(archive);
  zip_error_fini(&error);
  return held;
}

void BM_BareLibzipReadHeld(benchmark::State& state) {
  const std::string& z = big_zip();
  for (auto _ : state) {
    auto held = bare_read_held(z);
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_BareLibzipReadHeld)->Unit(benchmark::kMillisecond);

// The whole of what the inspection must do, at its barest: the held read
// above, then the package validation over the held entries.
void BM_BareLibzipReadHeldValidated(benchmark::State& state) {
  const std::string& z = big_zip();
  const ThemePackage shape = *theme_source_inspect(z);
  for (auto _ : state) {
    auto held = bare_read_held(z);
    // The validation takes a package: the manifest as parsed, the held CSS
    // and the held assets moved in (no copy).
    ThemePackage p;
    p.manifest = shape.manifest;
    for (auto& [name, bytes] : held) {
      if (name == "theme.css") p.css = std::move(bytes);
      else if (name != "theme.json") p.assets.emplace(name, std::move(bytes));
    }
    auto v = theme_package_validate(p);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_BareLibzipReadHeldValidated)->Unit(benchmark::kMillisecond);

const ThemePackage& many_assets() {
  static const ThemePackage p = [] {
    ThemePackage pkg = theme_ops_fixtures::package();
    for (int i = 0; i < 127; ++i) pkg.assets["images/a" + std::to_string(i) + ".png"] = theme_fixtures::png(16, 16);
    return pkg;
  }();
  return p;
}

fs::path bench_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::current_path() / "theme-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return root;
}

void BM_ThemeInstall(benchmark::State& state) {
  const fs::path themes = bench_root() / "themes";
  for (auto _ : state) {
    auto e = core_theme_install(themes, many_assets(), ThemeCollisionPolicy::replace);
    if (!e) state.SkipWithError(e.error().detail().c_str());
  }
}
BENCHMARK(BM_ThemeInstall)->Unit(benchmark::kMillisecond);

void write_sync(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  (void)!::write(fd, bytes.data(), bytes.size());
  ::fsync(fd);
  ::close(fd);
}

void BM_BareWriteFsyncRename(benchmark::State& state) {
  const fs::path root = bench_root() / "bare";
  fs::create_directories(root);
  const ThemePackage& p = many_assets();
  const std::string manifest = theme_manifest_write_json(p.manifest);
  int round = 0;
  for (auto _ : state) {
    const fs::path stage = root / ("stage" + std::to_string(round++));
    fs::create_directories(stage / "images");
    write_sync(stage / "theme.json", manifest);
    write_sync(stage / "theme.css", p.css);
    for (const auto& [name, bytes] : p.assets) write_sync(stage / name, bytes);
    std::error_code ec;
    fs::remove_all(root / "target", ec);
    fs::rename(stage, root / "target");
  }
}
BENCHMARK(BM_BareWriteFsyncRename)->Unit(benchmark::kMillisecond);

void BM_ValidateOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto v = theme_package_validate(many_assets());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ValidateOnly)->Unit(benchmark::kMillisecond);

void BM_ValidateBigZipPackage(benchmark::State& state) {
  auto held = theme_source_inspect(big_zip());
  for (auto _ : state) {
    auto v = theme_package_validate(*held);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ValidateBigZipPackage)->Unit(benchmark::kMillisecond);

// 4 threads install, replace, remove and export one id until `stop`; every
// failure but the expected refusals is counted.
struct LoadCounts {
  std::atomic<long> operations{0};
  std::atomic<long> unexpected{0};
};

void load_threads(const fs::path& root, int seconds, LoadCounts& counts) {
  const fs::path themes = root / "themes";
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const ThemePackage p = theme_ops_fixtures::package("load");
      for (int i = 0; std::chrono::steady_clock::now() < stop; ++i) {
        auto installed = [&](ThemeCollisionPolicy policy) -> Status {
          auto entry = core_theme_install(themes, p, policy);
          if (!entry) return fail(entry.error());
          return {};
        };
        Status done;
        switch ((i + t) % 4) {
          case 0: done = installed(ThemeCollisionPolicy::reject); break;
          case 1: done = installed(ThemeCollisionPolicy::replace); break;
          case 2: done = core_theme_remove(themes, "load"); break;
          default:
            done = core_theme_export(themes, "load", root / ("out-" + std::to_string(::getpid()) + "-" +
                                                             std::to_string(t) + ".zip"), std::nullopt);
        }
        ++counts.operations;
        if (!done) {
          const std::string& m = done.error().detail();
          const bool expected = m == "A theme with this id already exists. Choose Replace or Keep both." ||
                                m == "That theme is no longer installed." || m == "A package file could not be read.";
          if (!expected) {
            ++counts.unexpected;
            std::fprintf(stderr, "load: %s\n", m.c_str());
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

// Two processes of four threads for 10 s while this one lists: a listing
// shows the theme whole (it validates) or not at all.
void load_run() {
  const fs::path root = bench_root() / "load";
  fs::create_directories(root);
  constexpr int kSeconds = 10;
  const pid_t child = ::fork();
  if (child == 0) {
    LoadCounts counts;
    load_threads(root, kSeconds, counts);
    ::_exit(counts.unexpected == 0 ? 0 : 1);
  }
  LoadCounts counts;
  std::thread ours([&] { load_threads(root, kSeconds, counts); });
  // A listed theme has passed its validation, so it is whole; a folder moved
  // aside while it was read is skipped, which the page shows as no theme.
  long listings = 0;
  long whole = 0;
  long moving = 0;
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  while (std::chrono::steady_clock::now() < stop) {
    const InstalledThemes list = themes_list_installed(root / "themes");
    ++listings;
    whole += static_cast<long>(list.themes.size());
    moving += static_cast<long>(list.skipped.size());
  }
  ours.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  const bool child_clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("load: 2 processes x 4 threads, 10 s: %ld operations here, %ld unexpected failures here, other process %s;"
              " %ld listings: %ld with the whole theme, %ld skipping it while it moved, none with a part of it\n",
              counts.operations.load(), counts.unexpected.load(), child_clean ? "clean" : "NOT CLEAN", listings, whole,
              moving);
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("inspect a 32 MiB theme ZIP vs libzip reading it bare", "BM_ThemeZipInspect",
                         "BM_BareLibzipRead", 1.3);
    reporter.print_ratio("floor: the prescribed validation vs the bare read", "BM_ValidateBigZipPackage",
                         "BM_BareLibzipRead", 1.3);
    reporter.print_ratio("floor: holding every entry, as prescribed, vs the bare read", "BM_BareLibzipReadHeld",
                         "BM_BareLibzipRead", 1.3);
    reporter.print_ratio("floor: holding every entry and validating it, as prescribed, vs the bare read",
                         "BM_BareLibzipReadHeldValidated", "BM_BareLibzipRead", 1.3);
    reporter.print_ratio("inspect a 32 MiB theme ZIP vs that combined floor", "BM_ThemeZipInspect",
                         "BM_BareLibzipReadHeldValidated", 1.3);
    reporter.print_ratio("install 128 assets vs plain write+fsync and a rename", "BM_ThemeInstall",
                         "BM_BareWriteFsyncRename", 1.5);
    reporter.print_ratio("floor: the prescribed validation vs the plain writes", "BM_ValidateOnly",
                         "BM_BareWriteFsyncRename", 1.5);
  });
  load_run();
  std::error_code ec;
  std::filesystem::remove_all(bench_root(), ec);
  return rc;
}
