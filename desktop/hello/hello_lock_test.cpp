#include "desktop/hello/hello_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillory::desktop {
namespace {

// One test: a poisoned lock stays poisoned for the rest of the process.
TEST(HelloLock, OnlyTriedHeldOnceAndPoisonedByAnExceptionForGood) {
  {
    auto first = HelloLockHold::try_take();
    ASSERT_TRUE(first);
    EXPECT_FALSE(HelloLockHold::try_take()) << "a second operation is refused, not queued";
  }
  EXPECT_TRUE(HelloLockHold::try_take()) << "released with its hold";
  EXPECT_EQ(hello_busy_error().code, "hello_busy");
  try {
    auto hold = HelloLockHold::try_take();
    ASSERT_TRUE(hold);
    throw std::runtime_error("a prompt that ended badly");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(HelloLockHold::try_take());
}

}  // namespace
}  // namespace quillory::desktop
