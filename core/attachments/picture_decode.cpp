// The four decoders behind picture_decode_rgba: libpng's simplified API,
// libjpeg, giflib (first frame) and libwebp.
#include "core/attachments/picture_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "core/attachments/picture_type.h"

namespace quillory {

namespace {

// Decodes PNG, JPEG, GIF or WebP bytes into RGBA pixels, four bytes each, rows packed without
// gaps. picture_decode_rgba picks the decoder from the bytes themselves; each decoder learns the
// size first, passes it through this function, which refuses sizes over the limit before reserving
// memory, and then fills the pixels. A decoder that fails may leave the image partly written, so
// its caller drops it and returns none.
bool allocate(RgbaImage& out, std::uint32_t width, std::uint32_t height) {
  if (!picture_dimensions_allowed(width, height)) return false;
  out.width = width;
  out.height = height;
  // Zero from the start (a GIF frame leaves uncovered pixels transparent),
  // without a pass over the whole canvas before the decoder writes it.
  out.pixels = ZeroedBytes(std::size_t{width} * height * 4);
  return true;
}

// ---- PNG ----

bool decode_png(std::span<const std::uint8_t> bytes, RgbaImage& out) {
  png_image img{};
  // libpng refuses an image struct whose version field does not match.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return false;
  img.format = PNG_FORMAT_RGBA;
  if (!allocate(out, img.width, img.height)) {
    // A successful begin leaves libpng state attached to img, so leaving before the finish call
    // has to free it.
    png_image_free(&img);
    return false;
  }
  // A row stride of 0 means tightly packed rows, which matches the width * height * 4 buffer.
  const bool ok = png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

// ---- JPEG ----

struct JpegErrors {
  // Must stay the first member: jpeg_fail casts libjpeg's pointer to this field back to the whole
  // JpegErrors.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default one ends the process. The jump turns
// a decoding error into a false from decode_jpeg instead.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Replaces the default handler, which prints warnings to stderr.
void jpeg_quiet(j_common_ptr) {}

// Kept by the caller so that no object with a destructor lives in the frame
// that libjpeg's error exit jumps back into.
struct JpegScratch {
  std::vector<std::uint8_t> row;
};

bool decode_jpeg(std::span<const std::uint8_t> bytes, RgbaImage& out, JpegScratch& scratch) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fail;
  errors.mgr.output_message = jpeg_quiet;
  // Errors raised by the libjpeg calls below arrive here as a second return from setjmp. cinfo
  // starts zeroed, so the destroy does nothing if creation failed before setting up its memory
  // manager.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Has to come after the create call, which sets up cinfo.mem.
  cinfo.mem->max_memory_to_use = static_cast<long>(kPictureDecodeMaxBytes);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but not into RGB, so both four-channel kinds are read as CMYK and
  // converted by hand below.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Gives the output size before decompression starts, so the size check comes before the costly
  // work.
  jpeg_calc_output_dimensions(&cinfo);
  if (!allocate(out, cinfo.output_width, cinfo.output_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  const std::size_t components = static_cast<std::size_t>(cinfo.output_components);
  scratch.row.assign(std::size_t{cinfo.output_width} * components, 0);
  // Adobe writes CMYK inverted; others write it plain.
  const bool inverted = cinfo.saw_Adobe_marker != 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = scratch.row.data();
    const std::size_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    std::uint8_t* dst = out.pixels.data() + y * out.width * 4;
    for (std::size_t x = 0; x < out.width; ++x) {
      const std::uint8_t* src = scratch.row.data() + x * components;
      if (cmyk) {
        unsigned c = src[0], m = src[1], yy = src[2], k = src[3];
        // Brings plain values to the inverted form, where 255 means no ink, so one formula serves
        // both. Plain c = 55, k = 0 becomes 200 and 255, giving red 200 * 255 / 255 = 200.
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        dst[x * 4 + 0] = static_cast<std::uint8_t>(c * k / 255);
        dst[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
        dst[x * 4 + 2] = static_cast<std::uint8_t>(yy * k / 255);
      } else {
        std::memcpy(dst + x * 4, src, 3);
      }
      dst[x * 4 + 3] = 255;
    }
  }
  // This call can still raise an error and jump back, so the picture counts as decoded only once
  // it returns.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- GIF ----

struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* buf, int wanted) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // pos never passes the end of the bytes. Past the last byte this returns fewer than wanted,
  // which giflib takes as a read failure.
  const std::size_t n = std::min(static_cast<std::size_t>(wanted), src->bytes.size() - src->pos);
  std::memcpy(buf, src->bytes.data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// Closes the giflib handle on each return path of decode_gif. Copying is deleted because two
// owners would close the same handle twice.
class GifFile {
 public:
  explicit GifFile(GifFileType* gif) : gif_(gif) {}
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;
  ~GifFile() {
    int err = 0;
    if (gif_) DGifCloseFile(gif_, &err);
  }
  GifFileType* operator->() const { return gif_; }
  [[nodiscard]] GifFileType* get() const { return gif_; }

 private:
  GifFileType* gif_;
};

bool gif_frame(GifFileType* gif, int transparent, RgbaImage& out) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colors || desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) return false;
  // Grows the canvas to hold a frame that reaches past the logical screen, since put_row writes
  // without a bounds check. A screen 10 wide with a frame at left 8, width 5 gives a canvas 13
  // wide.
  const std::uint64_t canvas_w = std::max<std::uint64_t>(gif->SWidth, std::uint64_t(desc.Left) + desc.Width);
  const std::uint64_t canvas_h = std::max<std::uint64_t>(gif->SHeight, std::uint64_t(desc.Top) + desc.Height);
  // Checked while still 64-bit, before the casts below could cut a large value down to an
  // acceptable one.
  if (!picture_dimensions_allowed(canvas_w, canvas_h)) return false;
  if (!allocate(out, static_cast<std::uint32_t>(canvas_w), static_cast<std::uint32_t>(canvas_h))) return false;

  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  auto put_row = [&](int y) {
    std::uint8_t* dst = out.pixels.data() + (std::size_t(desc.Top) + y) * out.width * 4 + std::size_t(desc.Left) * 4;
    for (int x = 0; x < desc.Width; ++x) {
      const int index = line[static_cast<std::size_t>(x)];
      // Skipped pixels keep the zeros of the fresh buffer and so stay transparent; the second test
      // also keeps the colour lookup inside the palette.
      if (index == transparent || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      dst[x * 4 + 0] = c.Red;
      dst[x * 4 + 1] = c.Green;
      dst[x * 4 + 2] = c.Blue;
      dst[x * 4 + 3] = 255;
    }
  };
  if (desc.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // Interlaced lines arrive in four passes. For height 10 they are rows 0 and 8, then 4, then 2
    // and 6, then 1, 3, 5, 7 and 9.
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
        put_row(y);
      }
    }
  } else {
    for (int y = 0; y < desc.Height; ++y) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
      put_row(y);
    }
  }
  return true;
}

bool decode_gif(std::span<const std::uint8_t> bytes, RgbaImage& out) {
  GifSource source{bytes};
  int err = 0;
  GifFile gif(DGifOpen(&source, gif_read, &err));
  if (!gif.get()) return false;
  // Pixel indexes are never negative, so -1 means no transparent colour.
  int transparent = -1;
  // Records up to the first image; the frames after it are never read.
  while (true) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return gif_frame(gif.get(), transparent, out);
    // Reaching the end of the GIF before any image fails here.
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return false;
    // ext[0] is the block's length, bit 0 of ext[1] says whether a transparent colour is set, and
    // ext[4] is its index. The length test keeps ext[4] within the block.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
    // The remaining sub-blocks must be read before the next record can be; giflib sets ext to null
    // after the last one.
    while (ext) {
      if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return false;
    }
  }
}

// ---- WebP ----

bool decode_webp(std::span<const std::uint8_t> bytes, RgbaImage& out) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return false;
  if (!allocate(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) return false;
  // The buffer size and row stride let libwebp refuse a write that would not fit; it returns null
  // on failure.
  return WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(),
                            static_cast<int>(out.width * 4)) != nullptr;
}

}  // namespace

bool picture_dimensions_allowed(std::uint64_t width, std::uint64_t height) {
  // With both sides below 2^32 the product below cannot overflow 64 bits.
  if (width == 0 || height == 0 || width > 0xffffffffu || height > 0xffffffffu) return false;
  // The limit is divided by 4 rather than the product multiplied by it, because that
  // multiplication could overflow.
  return width * height <= kPictureDecodeMaxBytes / 4;
}

std::optional<RgbaImage> picture_decode_rgba(std::span<const std::uint8_t> bytes) {
  auto mime = image_mime_sniff(bytes);
  if (!mime) return std::nullopt;
  RgbaImage out;
  bool ok = false;
  if (*mime == "image/png") {
    ok = decode_png(bytes, out);
  } else if (*mime == "image/jpeg") {
    JpegScratch scratch;
    ok = decode_jpeg(bytes, out, scratch);
  } else if (*mime == "image/gif") {
    ok = decode_gif(bytes, out);
  } else {
    // Takes whatever other type the sniffing returns, so a newly recognised type needs its own
    // branch above or it ends up in libwebp.
    ok = decode_webp(bytes, out);
  }
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace quillory
