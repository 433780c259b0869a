#include "desktop/platform/gtk/user_time.h"

#include <gtest/gtest.h>

namespace quillory::platform::gtk {
namespace {

// X server times are milliseconds that wrap around after about 49.7 days;
// 0 is no time at all.
TEST(UserTime, LaterComparesAsServerTimesAcrossTheWrap) {
  struct Case {
    std::uint32_t a, b;
    bool later;
  };
  const Case cases[] = {
      {2000, 1000, true},        {1000, 2000, false},       {1000, 1000, false},
      {5, 0xFFFFFF00u, true},    {0xFFFFFF00u, 5, false},   {1, 0, true},
      {0, 1000, false},          {0, 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(user_time_later(c.a, c.b), c.later) << c.a << " " << c.b;
}

}  // namespace
}  // namespace quillory::platform::gtk
