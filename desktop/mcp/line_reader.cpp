/*
 * Cuts a byte stream into lines from one buffer: next() looks for a newline past start_ and calls
 * fill() for another chunk when there is none. Once reading ends, what is left over becomes the
 * last line, and later calls return end.
 */
#include "desktop/mcp/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace quillory::desktop {

bool LineReader::fill() {
  if (ended_) return false;
  // Drops the lines already handed out in one go, once per read and not once per line.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

Line LineReader::next() {
  bool skipping = false;  // inside a line already found too long
  for (;;) {
    const auto newline = buffer_.find('\n', start_);
    if (newline != std::string::npos) {
      const std::size_t length = newline - start_;
      Line line;
      // With a cap of 4, abcdefg may arrive as abcde and fg: the first part is dropped, and
      // skipping still marks the short rest as too long.
      if (skipping || length > cap_) {
        line.kind = LineKind::too_long;
      } else {
        line.kind = LineKind::line;
        line.text.assign(buffer_, start_, length);
      }
      start_ = newline + 1;
      return line;
    }
    if (buffer_.size() - start_ > cap_) {
      // Too long already: drop what is held and look only for its end.
      skipping = true;
      buffer_.clear();
      start_ = 0;
    }
    if (!fill()) {
      const bool rest = buffer_.size() > start_;
      Line line;
      if (skipping) {
        line.kind = LineKind::too_long;
      } else if (rest) {
        line.kind = LineKind::line;
        line.text.assign(buffer_, start_);
      }
      buffer_.clear();
      start_ = 0;
      return line;
    }
  }
}

}  // namespace quillory::desktop
