#include "desktop/foreground/foreground.h"

#include <gtest/gtest.h>

#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_windows.h"

namespace quillory::desktop {
namespace {

// A hand-off that cannot reach its window, or cannot be queued, says so
// under the hand-off's target; one that ends at a check says nothing.
TEST(WindowForeground, FailuresAreWarnedAndChecksThatEndItAreSilent) {
  struct Case {
    const char* what;
    bool made, shown, failing;
    const char* line;  // none: nothing logged
  };
  const Case cases[] = {
      {"no such window", false, false, false,
       "[quillory_desktop_lib::foreground][WARN] the pop window could not be brought to the front: no window labelled "
       "pop"},
      {"not queued", true, true, true,
       "[quillory_desktop_lib::foreground][WARN] the pop window could not be brought to the front: foreground failed"},
      {"hidden", true, false, false, nullptr},
      {"shown", true, true, false, nullptr},
  };
  for (const auto& c : cases) {
    LogCapture log;
    platform::HeadlessWindows windows;
    platform::WindowLook look;
    look.label = "pop";
    if (c.made) {
      ASSERT_TRUE(windows.create(look).has_value());
    }
    if (c.shown) {
      ASSERT_TRUE(windows.show("pop").has_value());
    }
    if (c.failing) windows.fail("foreground");
    window_foreground(windows, "pop");
    const auto lines = log.lines();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines.front());
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_NE(lines.front().find(c.line), std::string::npos) << c.what << ": " << lines.front();
    }
  }
}

}  // namespace
}  // namespace quillory::desktop
