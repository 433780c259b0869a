// The installed font families against a bare FcFontList of the same
// families, their names read out (target: at most 1.5x).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "desktop/fonts/font_families.h"

namespace {

void BM_InstalledFontFamilies(benchmark::State& state) {
  for (auto _ : state) {
    auto names = quillory::desktop::installed_font_families();
    if (!names) state.SkipWithError("fonts unavailable");
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_InstalledFontFamilies)->Unit(benchmark::kMicrosecond);

void BM_BareFcFontList(benchmark::State& state) {
  for (auto _ : state) {
    // Checks whether the font configuration has changed and reloads it if so; that check is part
    // of the bare figure.
    FcInitBringUptoDate();
    FcPattern* pattern = FcPatternCreate();
    // The empty pattern matches all fonts, and the object set limits what is returned. Fonts that
    // agree in these two properties come back as one entry, so the styles of a family do not each
    // add a name. The argument list must end with a null pointer.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<std::string> names;
    for (int f = 0; set != nullptr && f < set->nfont; ++f) {
      // Will point into the font set, which keeps ownership, so the name is copied into a string
      // before the set is destroyed.
      FcChar8* value = nullptr;
      if (FcPatternGetString(set->fonts[f], FC_FAMILY, 0, &value) == FcResultMatch) {
        names.emplace_back(reinterpret_cast<const char*>(value));
      }
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_BareFcFontList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("installed_fonts vs bare FcFontList", "BM_InstalledFontFamilies", "BM_BareFcFontList", 1.5);
  });
}
