// The `theme` scheme answering a page request for a 4 MiB font of an
// installed theme, against opening, reading and validating the same file
// directly with the same font check (target: at most 1.3x). The font is a
// built-in face with a table of noise added, so its WOFF2 stays 4 MiB that
// Brotli cannot shrink and reading it weighs as much as it can against the
// decoding. The two run interleaved; the ratio uses each one's best run.
#include <benchmark/benchmark.h>
#include <woff2/decode.h>
#include <woff2/encode.h>
#include <woff2/output.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/store/test_store.h"
#include "core/themes/builtin/builtin_theme_data.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/package/theme_asset_check.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/theme_scheme.h"
#include "desktop/platform/headless/headless_shell.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;
namespace fs = std::filesystem;

// The same string stands as the third field of the request in BM_ThemeSchemeFont, so the two must
// change together.
constexpr std::string_view kOrigins[] = {"quillory://localhost"};
// Serves as the package's asset key, as the path under the installed theme's folder and as the
// name given to the validator. The request URL spells it out again by hand.
constexpr const char* kAsset = "fonts/big.woff2";

// Reads four bytes, highest first: 00 01 00 02 gives 65538. The cast to uint8_t keeps a char above
// 0x7f from being sign-extended over the bytes already gathered. There is no bounds check, so at +
// 4 must not pass the end.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
}
// Rounds the length up to a multiple of four with zero bytes: 5 becomes 8, and 8 stays 8.
void pad4(std::string& s) { s.resize((s.size() + 3) & ~std::size_t{3}, '\0'); }

// The sfnt `ttf` with one more table, "zzzz" (sorted last), holding `data`.
std::string with_table(const std::string& ttf, const std::string& data) {
  const auto tables = static_cast<std::uint16_t>((static_cast<std::uint8_t>(ttf[4]) << 8) | static_cast<std::uint8_t>(ttf[5]));
  // An sfnt starts with a 12-byte header, followed by one 16-byte record per table; ten tables end
  // the directory at 172.
  const std::size_t directory_end = 12 + 16 * std::size_t{tables};
  std::string out = ttf.substr(0, 4);
  put16(out, static_cast<std::uint16_t>(tables + 1));
  out += ttf.substr(6, 6);
  for (std::size_t r = 12; r < directory_end; r += 16) {
    out += ttf.substr(r, 8);
    // Table offsets count from the start of the file, and the extra record pushes every table body
    // 16 bytes further on. Tag, checksum and length do not depend on position and are copied as
    // they are.
    put32(out, be32(ttf, r + 8) + 16);
    out += ttf.substr(r + 12, 4);
  }
  std::string body = ttf.substr(directory_end);
  // The new table follows this body directly, so the padding makes it start on a four-byte
  // boundary.
  pad4(body);
  std::string table = data;
  pad4(table);
  // A table checksum is the sum of its big-endian words, wrapping at 32 bits. The table is padded
  // first because be32 reads four bytes each time.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) sum += be32(table, i);
  out += "zzzz";
  put32(out, sum);
  // At this point `out` already holds the new tag and checksum, and the 8 covers the offset and
  // length still to come. With ten old tables that is 180 + 8 = 188, the end of an eleven-record
  // directory, plus the old body.
  put32(out, static_cast<std::uint32_t>(out.size() + 8 + body.size()));
  // The length recorded is the unpadded one, although the padded bytes are stored.
  put32(out, static_cast<std::uint32_t>(data.size()));
  return out + body + table;
}

// A valid WOFF2 font just under the 4 MiB font limit.
std::string big_font() {
  const std::string_view face = builtin_font_faces().front().data;
  std::string ttf;
  woff2::WOFF2StringOut decoded(&ttf);
  if (!woff2::ConvertWOFF2ToTTF(reinterpret_cast<const std::uint8_t*>(face.data()), face.size(), &decoded)) return {};
  ttf.resize(decoded.Size());
  // Starts 16 KiB below the limit, less the decoded face. The subtraction is unsigned, so the face
  // must be smaller than that.
  std::size_t noise = kThemeMaxFontBytes - ttf.size() - 16384;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string data(noise, '\0');
    // Seeding afresh on each attempt makes a shorter try a prefix of the longer one and gives the
    // same font on every run.
    std::mt19937 rng(7);
    for (auto& c : data) c = static_cast<char>(rng() >> 24);
    const std::string sfnt = with_table(ttf, data);
    woff2::WOFF2Params params;
    params.brotli_quality = 2;
    // `size` goes in as the buffer's capacity and comes back as the length actually written, which
    // the resize below then applies.
    std::size_t size = woff2::MaxWOFF2CompressedSize(reinterpret_cast<const std::uint8_t*>(sfnt.data()), sfnt.size());
    std::string woff2(size, '\0');
    if (!woff2::ConvertTTFToWOFF2(reinterpret_cast<const std::uint8_t*>(sfnt.data()), sfnt.size(),
                                  reinterpret_cast<std::uint8_t*>(woff2.data()), &size, params)) {
      return {};
    }
    woff2.resize(size);
    if (size <= kThemeMaxFontBytes) return woff2;
    // Noise hardly compresses, so cutting it by the overshoot plus 1 KiB should fit next time:
    // 5,000 bytes over removes 6,024. After eight misses the result is an empty string.
    noise -= size - kThemeMaxFontBytes + 1024;
  }
  return {};
}

// An open store whose themes folder holds the theme "bigfont" with the font.
struct Installed {
  // Members are destroyed in reverse order, so the folder goes last, after the destructor has
  // stopped the runtime and `app` has been released.
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<AppState> app;
  fs::path font_path;
  std::size_t font_bytes = 0;
  // Empty means the theme was installed; main checks it before any benchmark runs.
  std::string failure;

  Installed() {
    app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db",
                        std::make_shared<EventSink>(std::make_shared<platform::HeadlessShell>()), MachineIdentity{});
    const auto themes = state_themes_dir(*app);
    if (!themes) {
      failure = "no themes folder";
      return;
    }
    ThemePackage p = theme_ops_fixtures::package("bigfont");
    p.assets[kAsset] = big_font();
    font_bytes = p.assets[kAsset].size();
    if (auto e = core_theme_install(*themes, p, ThemeCollisionPolicy::reject); !e) failure = e.error().detail();
    font_path = *themes / "bigfont" / kAsset;
  }
  ~Installed() { runtime.stop(); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

// Benchmark functions receive only their State, so they reach the fixture through this pointer. It
// is not owned, and main sets it before the run starts.
Installed* installed = nullptr;

void BM_ThemeSchemeFont(benchmark::State& state) {
  const platform::SchemeRequest request{"GET", "theme://localhost/bigfont/fonts/big.woff2", "quillory://localhost"};
  for (auto _ : state) {
    platform::SchemeAnswer a = theme_scheme_answer(installed->app.get(), request, kOrigins);
    // A refusal or a short body would be timed as a fast answer, so status and length are checked
    // in every iteration.
    if (a.status != 200 || a.body.size() != installed->font_bytes) state.SkipWithError("the font was not answered");
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ThemeSchemeFont)->Unit(benchmark::kMillisecond);

void BM_DirectReadValidate(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = ::open(installed->font_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full, or
    // stops at end of file or an error.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!theme_asset_validate(kAsset, bytes)) state.SkipWithError("the font did not validate");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DirectReadValidate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Installed fixture;
  if (!fixture.failure.empty()) {
    std::fprintf(stderr, "theme scheme bench: %s\n", fixture.failure.c_str());
    return 1;
  }
  installed = &fixture;
  std::printf("font: %zu bytes\n", fixture.font_bytes);
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("theme scheme answer for a 4 MiB font vs open+read+validate", "BM_ThemeSchemeFont",
                         "BM_DirectReadValidate", 1.3);
  });
}
