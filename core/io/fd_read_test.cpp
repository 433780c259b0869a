/*
 * Feeds fd_read_all from pipes, so that the size hint can disagree with the bytes that really
 * arrive, and checks how the read ends and what it leaves in the buffer.
 */
#include "core/io/fd_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/unique_fd.h"

namespace quillory {
namespace {

// A pipe holding `text`, its writing end closed: reads see exactly these bytes.
UniqueFd pipe_with(const std::string& text) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  // Nothing reads yet, so the text must fit in the pipe's buffer or this write blocks; the longest
  // case is 60,000 bytes.
  EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  return UniqueFd(ends[0]);
}

struct Case {
  const char* name;
  std::size_t length;
  std::size_t hint;  // what fstat said: the file may have grown or shrunk since
  std::size_t cap;
  FdReadEnd end;
};

TEST(FdRead, ReadsToTheEndWhateverTheHintAndStopsOnePastTheCap) {
  // In the last case the buffer starts at 11 bytes, then grows to min(1001, 11 * 2 + 4096) = 1001;
  // once that is full, the read stops as over the cap.
  const Case cases[] = {
      {"as expected", 100, 100, 100, FdReadEnd::whole},
      {"empty", 0, 0, 10, FdReadEnd::whole},
      {"grew past the hint", 50'000, 10, 100'000, FdReadEnd::whole},
      {"shrank below the hint", 10, 500, 1'000, FdReadEnd::whole},
      {"one over the cap", 101, 101, 100, FdReadEnd::over_cap},
      {"grew over the cap", 60'000, 10, 1'000, FdReadEnd::over_cap},
  };
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    auto fd = pipe_with(text);
    std::string out;
    EXPECT_EQ(fd_read_all(fd.get(), c.hint, c.cap, out), c.end) << c.name;
    if (c.end == FdReadEnd::whole) EXPECT_EQ(out, text) << c.name;
    if (c.end == FdReadEnd::over_cap) EXPECT_EQ(out.size(), c.cap + 1) << c.name;
  }
}

TEST(FdRead, AFailedReadSaysSo) {
  std::vector<unsigned char> out;
  EXPECT_EQ(fd_read_all(-1, 10, 10, out), FdReadEnd::failed);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace quillory
