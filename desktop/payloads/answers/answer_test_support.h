// Helpers shared by the answer writers' tests: stamp texts as instants, and a
// table of (name, written text, expected text) rows checked one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/time/time.h"

namespace quillory::answer_test {

inline Timestamp at(std::string_view stamp_text) {
  auto t = time_parse_stamp(stamp_text);
  EXPECT_TRUE(t.has_value()) << stamp_text;
  return t.value_or(Timestamp{});
}

struct Case {
  std::string name;
  std::string written;
  std::string expected;
};

inline void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
  }
}

}  // namespace quillory::answer_test
