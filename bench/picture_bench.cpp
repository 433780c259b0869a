// Converting a large clipboard picture to PNG against a bare libpng write of
// the same pixels (target: at most 1.3x). The picture is a GIF of a few dozen
// bytes that declares a 4,000 x 4,000 screen, so the conversion is almost all
// encoding; the bare side writes the decoded pixels once with libpng's
// simplified API into a buffer already large enough. The ratio is printed
// after the table.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/attachments/picture_decode.h"
#include "core/attachments/picture_png.h"

namespace {

using namespace quillory;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kSide = 4000;

// One black pixel on a kSide x kSide screen of the background colour.
const Bytes& large_gif() {
  static const Bytes gif = [] {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(kSide), std::uint8_t(kSide >> 8), std::uint8_t(kSide),
               std::uint8_t(kSide >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    b.insert(b.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'});
    return b;
  }();
  return gif;
}

void BM_PictureToPng(benchmark::State& state) {
  for (auto _ : state) {
    auto png = picture_to_png(large_gif());
    if (!png) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_PictureToPng)->Unit(benchmark::kMillisecond);

void BM_BareLibpngWrite(benchmark::State& state) {
  auto image = picture_decode_rgba(large_gif());
  if (!image) {
    state.SkipWithError("decode failed");
    return;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image->width;
  png.height = image->height;
  png.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_PNG_SIZE_MAX(png));
  for (auto _ : state) {
    png_alloc_size_t size = out.size();
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image->pixels.data(), 0, nullptr)) {
      state.SkipWithError("write failed");
    }
    png_image_free(&png);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_BareLibpngWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("4,000 x 4,000 picture to PNG vs bare libpng write", "BM_PictureToPng",
                         "BM_BareLibpngWrite", 1.3);
  });
}
