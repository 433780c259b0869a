// Lines from a file descriptor (the bridge's standard input), each at most a
// cap long: a longer line is skipped to its end and reported as too long,
// so no line can make the reader hold more than the cap. A "\r" before the
// "\n" stays part of the line.
//
//   LineReader in(STDIN_FILENO, kCap);
//   for (auto l = in.next(); l.kind != LineKind::end; l = in.next()) ...
//
// One thread.
#pragma once

#include <cstddef>
#include <string>

namespace quillory::desktop {

enum class LineKind { line, too_long, end };

struct Line {
  LineKind kind = LineKind::end;
  std::string text;  // the line without its "\n" (kind line only)
};

class LineReader {
 public:
  LineReader(int fd, std::size_t cap) : fd_(fd), cap_(cap) {}

  // The next line; end at the end of input or on a read error. A last line
  // without "\n" still counts.
  [[nodiscard]] Line next();

 private:
  bool fill();

  int fd_;
  std::size_t cap_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

}  // namespace quillory::desktop
