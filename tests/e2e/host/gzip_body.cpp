/*
 * Compresses a whole body in one deflate call, into a buffer sized beforehand, and cuts the result
 * to the bytes written.
 */
#include "tests/e2e/host/gzip_body.h"

#include <zlib.h>

namespace quillory::testhost {

std::optional<std::string> gzip_fast(std::string_view text) {
  z_stream z{};
  constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound gives the worst-case size for these settings, so a single Z_FINISH call can reach
  // Z_STREAM_END without a loop that grows the buffer.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  deflateEnd(&z);
  if (done != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace quillory::testhost
