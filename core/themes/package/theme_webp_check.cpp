// WebP decoding with libwebp: the features (size, animation) are read before
// any pixel buffer exists; animated pictures are decoded frame by frame and
// a damaged frame refuses the picture.
#include <cstdint>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "core/themes/package/theme_asset_check.h"

namespace quillory {
namespace {

constexpr int kWebpMaxSide = 4096;

// Lets unique_ptr release the C decoder on every return path, including the early ones in the
// frame loop.
struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

}  // namespace

bool theme_webp_decodes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return false;
  // Both sides are capped before anything is sized from them.
  if (features.width <= 0 || features.height <= 0 || features.width > kWebpMaxSide || features.height > kWebpMaxSide) {
    return false;
  }
  if (features.has_animation) {
    // Only a view of the caller's bytes, which must stay alive while the decoder is in use.
    WebPData whole{data, bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&whole, &options));
    if (!decoder) return false;
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return false;
    if (info.canvas_width == 0 || info.canvas_height == 0 || info.canvas_width > kWebpMaxSide ||
        info.canvas_height > kWebpMaxSide) {
      return false;
    }
    // Each frame has to be decoded for damage in a later one to show. The frame buffer belongs to
    // the decoder and is not freed here.
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
      std::uint8_t* frame = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return false;
    }
    return true;
  }
  // Four bytes per RGBA pixel, widened before multiplying. The largest still picture, 4096 by
  // 4096, has a stride of 16384 and needs 67108864 bytes.
  const std::size_t stride = static_cast<std::size_t>(features.width) * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(features.height));
  return WebPDecodeRGBAInto(data, bytes.size(), pixels.data(), pixels.size(), static_cast<int>(stride)) != nullptr;
}

}  // namespace quillory
