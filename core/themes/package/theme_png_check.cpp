// PNG decoding with libpng under pixel and allocation limits, read through
// png_read_end so that damage after the pixels (CRC faults) shows. libpng
// reports errors by longjmp: the decoding function owns no object with a
// destructor below its setjmp.
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

#include "core/themes/package/theme_asset_check.h"

namespace quillory {
namespace {

constexpr png_uint_32 kMaxSide = 4096;
constexpr std::size_t kAllocationCap = 134217728;

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

// Allocations carry their size in front, so the cap counts what is live.
struct PngBudget {
  std::size_t live = 0;
};

png_voidp budget_malloc(png_structp png, png_alloc_size_t size) {
  auto* budget = static_cast<PngBudget*>(png_get_mem_ptr(png));
  if (size > kAllocationCap || budget->live + size > kAllocationCap) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  budget->live += size;
  return block + sizeof(std::max_align_t);
}

void budget_free(png_structp png, png_voidp ptr) {
  if (ptr == nullptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - sizeof(std::max_align_t);
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  static_cast<PngBudget*>(png_get_mem_ptr(png))->live -= size;
  std::free(block);
}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Owns the read structures; destroyed by the caller's frame, never skipped.
struct PngReader {
  PngBudget budget;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end_info = nullptr;
  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info ? &info : nullptr, end_info ? &end_info : nullptr);
  }
};

bool decode(PngReader& r, PngSource& src, std::vector<unsigned char>& row) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &src, read_from_memory);
  png_set_user_limits(r.png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(r.png, kAllocationCap);
  png_read_info(r.png, r.info);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  const png_size_t rowbytes = png_get_rowbytes(r.png, r.info);
  if (rowbytes == 0 || rowbytes > kAllocationCap) return false;
  row.resize(rowbytes);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(r.png, row.data(), nullptr);
  }
  png_read_end(r.png, r.end_info);
  return true;
}

}  // namespace

bool theme_png_decodes(std::string_view bytes) {
  PngReader r;
  r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, &r.budget, budget_malloc,
                                   budget_free);
  if (r.png == nullptr) return false;
  r.info = png_create_info_struct(r.png);
  r.end_info = png_create_info_struct(r.png);
  if (r.info == nullptr || r.end_info == nullptr) return false;
  PngSource src{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  std::vector<unsigned char> row;
  return decode(r, src, row);
}

}  // namespace quillory
