// Theme package figures, each against the bare libraries, interleaved and
// best-of as scripts/run-benchmarks runs them:
// - the asset checks of a package with about 20 MB of pictures and 4 MB of
//   fonts against decoding the same files with bare libpng, libwebp and the
//   WOFF2 decoder plus FreeType (target: at most 1.3x);
// - strict reading plus compiling of a 256 KiB style sheet against one bare
//   tokenizer pass over it (target: at most 3x). Reading and compiling each
//   tokenize the whole sheet, so two bare passes are printed as the floor;
// - the whole validation of the largest package style sheet that still
//   passes: 256 KiB of selectors at the length and compound caps and of a
//   long paint list with as many declarations (target: at most 1 s, against
//   the same bare tokenizer pass). Listing and applying an installed theme
//   validate it again, so this is also their figure per theme.
#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <woff2/decode.h>
#include <woff2/output.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/themes/builtin/builtin_theme_data.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_css_compile.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/package/theme_asset_check.h"
#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/validate/theme_package_validate.h"

namespace {

using namespace quillory;

std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
  return out;
}

std::string png_of(int side, std::uint32_t seed) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGB;
  const auto pixels = noise(static_cast<std::size_t>(side) * side * 3, seed);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::string webp_of(int side, std::uint32_t seed) {
  const auto pixels = noise(static_cast<std::size_t>(side) * side * 4, seed);
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), side, side, side * 4, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

// About 20 MB of pictures and 4 MB of fonts (the built-in faces, repeated).
const std::map<std::string, std::string>& assets() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> m;
    std::size_t pictures = 0;
    for (std::uint32_t i = 0; pictures < 14'000'000; ++i) {
      m["images/p" + std::to_string(i) + ".png"] = png_of(1150, i);
      pictures += m["images/p" + std::to_string(i) + ".png"].size();
    }
    for (std::uint32_t i = 0; pictures < 20'000'000; ++i) {
      m["images/w" + std::to_string(i) + ".webp"] = webp_of(900, 100 + i);
      pictures += m["images/w" + std::to_string(i) + ".webp"].size();
    }
    std::size_t fonts = 0;
    for (int round = 0; fonts < 4'000'000; ++round) {
      for (const BuiltinFontFace& face : builtin_font_faces()) {
        if (fonts >= 4'000'000) break;
        m["fonts/r" + std::to_string(round) + "-" + std::string(face.file)] = std::string(face.data);
        fonts += face.data.size();
      }
    }
    return m;
  }();
  return files;
}

// Argument 0: every asset; 1: pictures only; 2: fonts only.
bool selected(const benchmark::State& state, const std::string& name) {
  const bool font = name.ends_with(".woff2");
  return state.range(0) == 0 || (state.range(0) == 1 && !font) || (state.range(0) == 2 && font);
}

void BM_ThemeAssetChecks(benchmark::State& state) {
  const auto& files = assets();
  for (auto _ : state) {
    for (const auto& [name, bytes] : files) {
      if (!selected(state, name)) continue;
      if (!theme_asset_validate(name, bytes)) state.SkipWithError("an asset was refused");
    }
  }
}
BENCHMARK(BM_ThemeAssetChecks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BareAssetDecode(benchmark::State& state) {
  const auto& files = assets();
  std::vector<std::uint8_t> pixels;
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  for (auto _ : state) {
    for (const auto& [name, bytes] : files) {
      if (!selected(state, name)) continue;
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      if (name.ends_with(".png")) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, data, bytes.size());
        image.format = PNG_FORMAT_RGB;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("png");
      } else if (name.ends_with(".webp")) {
        int w = 0;
        int h = 0;
        WebPGetInfo(data, bytes.size(), &w, &h);
        pixels.resize(static_cast<std::size_t>(w) * h * 4);
        if (!WebPDecodeRGBAInto(data, bytes.size(), pixels.data(), pixels.size(), w * 4)) state.SkipWithError("webp");
      } else {
        std::string sfnt;
        woff2::WOFF2StringOut out(&sfnt);
        if (!woff2::ConvertWOFF2ToTTF(data, bytes.size(), &out)) state.SkipWithError("woff2");
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(sfnt.data()),
                               static_cast<FT_Long>(out.Size()), 0, &face) != 0) {
          state.SkipWithError("freetype");
        }
        FT_Done_Face(face);
      }
    }
  }
  FT_Done_FreeType(library);
}
BENCHMARK(BM_BareAssetDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A package style sheet of 256 KiB: scoped rules, decorations and @media.
const std::string& sheet() {
  static const std::string css = [] {
    std::string s;
    for (int i = 0; s.size() < 262144 - 400; ++i) {
      s += "/* rule " + std::to_string(i) + " */\n";
      s += "[data-theme=\"ink\"] .card .tag:hover, [data-theme=\"ink\"][data-mode=\"dark\"] .chip.is-on {\n"
           "  border: 1px solid var(--line-strong);\n  font-size: 0.85rem;\n"
           "  background-image: url(images/p" + std::to_string(i % 9) + ".png), linear-gradient(#fff, rgba(0, 0, 0, .5));\n}\n";
      s += "@media (max-width: 600px) {\n  [data-theme=\"ink\"] .window::before { pointer-events: none; position: absolute; "
           "z-index: 0; content: \"\"; inset: 0 }\n}\n";
    }
    return s;
  }();
  return css;
}

void BM_StrictReadAndCompile(benchmark::State& state) {
  const std::string& css = sheet();
  for (auto _ : state) {
    auto rules = theme_css_parse_rules(css);
    auto compiled = theme_css_compile_assets("ink", css);
    if (!rules || !compiled) state.SkipWithError("the sheet was refused");
    benchmark::DoNotOptimize(rules);
    benchmark::DoNotOptimize(compiled);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_StrictReadAndCompile)->Unit(benchmark::kMillisecond);

void BM_BareTokenizerPass(benchmark::State& state) {
  const std::string& css = sheet();
  for (auto _ : state) benchmark::DoNotOptimize(css_tokenize(css));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_BareTokenizerPass)->Unit(benchmark::kMillisecond);

void BM_TwoTokenizerPasses(benchmark::State& state) {
  const std::string& css = sheet();
  for (auto _ : state) {
    benchmark::DoNotOptimize(css_tokenize(css));
    benchmark::DoNotOptimize(css_tokenize(css));
  }
}
BENCHMARK(BM_TwoTokenizerPasses)->Unit(benchmark::kMillisecond);

// The largest style sheet the checks pass, made of their costliest shapes:
// half rules of 16 selectors each 256 bytes long with 8 compounds, half one
// paint rule whose 2,300 selectors meet as many declarations.
const ThemePackage& largest_passing() {
  static const ThemePackage package = [] {
    ThemePackage p = theme_fixtures::passing_package("ink");
    auto long_selector = [](int i) {
      std::string s = "[data-theme=\"ink\"][data-mode=\"dark\"] .window .card .card-head .tag .chip .btn > i";
      s += i % 2 ? ".is-on" : ".is-new";
      while (s.size() + 6 <= 256) s += ".is-on";
      return s;
    };
    std::string css;
    for (int i = 0; css.size() < 120000; ++i) {
      for (int k = 0; k < 16; ++k) css += (k ? ",\n" : "") + long_selector(i + k);
      css += " {\n  border: 1px solid var(--line-strong);\n  font-size: 0.85rem;\n}\n";
    }
    std::string list = "[data-theme=\"ink\"] .card";
    for (int i = 1; i < 2300; ++i) list += i % 2 ? ", [data-theme=\"ink\"] .card.color-teal" : ", [data-theme=\"ink\"] .card";
    css += list + " {\n";
    while (css.size() < kThemeMaxCssBytes - 40) css += "  --card-bg: #fff;\n";
    css += "}\n";
    p.css = css;
    return p;
  }();
  return package;
}

void BM_LargestPassingThemeCheck(benchmark::State& state) {
  const ThemePackage& p = largest_passing();
  for (auto _ : state) {
    auto validated = theme_package_validate(p);
    if (!validated) state.SkipWithError(validated.error().detail().c_str());
    benchmark::DoNotOptimize(validated);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.css.size()));
}
BENCHMARK(BM_LargestPassingThemeCheck)->Unit(benchmark::kMillisecond);

void BM_BareTokenizerPassLargestTheme(benchmark::State& state) {
  const std::string& css = largest_passing().css;
  for (auto _ : state) benchmark::DoNotOptimize(css_tokenize(css));
}
BENCHMARK(BM_BareTokenizerPassLargestTheme)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("asset checks (20 MB pictures, 4 MB fonts) vs bare decode", "BM_ThemeAssetChecks/0",
                         "BM_BareAssetDecode/0", 1.3);
    reporter.print_ratio("  of which pictures", "BM_ThemeAssetChecks/1", "BM_BareAssetDecode/1", 1.3);
    reporter.print_ratio("  of which fonts", "BM_ThemeAssetChecks/2", "BM_BareAssetDecode/2", 1.3);
    reporter.print_ratio("strict read + compile of 256 KiB vs one tokenizer pass", "BM_StrictReadAndCompile",
                         "BM_BareTokenizerPass", 3.0);
    reporter.print_ratio("floor: the two whole-sheet tokenizer passes prescribed", "BM_TwoTokenizerPasses",
                         "BM_BareTokenizerPass", 3.0);
    reporter.print_time("validating the largest passing theme (256 KiB sheet)", "BM_LargestPassingThemeCheck", 1000);
    reporter.print_ratio("  against one tokenizer pass over its sheet", "BM_LargestPassingThemeCheck",
                         "BM_BareTokenizerPassLargestTheme", 20.0);
  });
}
