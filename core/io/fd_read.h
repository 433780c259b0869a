// Reading an open file to its end without ever holding much more than a cap.
//
// The size fstat gave is only a first guess: the file may grow or shrink
// while it is read, so the read goes on to the end of the file and stops one
// byte past the cap, which is how a file that grew too large shows.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace quillory {

enum class FdReadEnd {
  whole,     // every byte, at most `cap` of them
  over_cap,  // the file holds more than `cap` bytes (out holds cap + 1)
  failed,    // read() failed; errno tells why
};

// `out` (a std::string or a byte vector) receives the bytes from the current
// offset to the end; `size_hint` is the size the caller expects.
template <class Bytes>
[[nodiscard]] FdReadEnd fd_read_all(int fd, std::size_t size_hint, std::size_t cap, Bytes& out) {
  const std::size_t most = cap + 1;
  out.resize(std::min(size_hint, cap) + 1);  // one more, so the end shows without a second growth
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got >= most) return FdReadEnd::over_cap;
      out.resize(std::min(most, out.size() * 2 + 4096));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FdReadEnd::failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return FdReadEnd::whole;
}

}  // namespace quillory
