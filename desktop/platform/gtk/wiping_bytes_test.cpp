#include "desktop/platform/gtk/wiping_bytes.h"

#include <gtest/gtest.h>

namespace quillory::platform::gtk {
namespace {

// WebKit reads the answer's own buffer, whose release zeroes it; no second
// copy of the document is left to be freed as it is.
TEST(WipingBytes, TheBodyIsHandedOverNotCopied) {
  std::vector<std::uint8_t> body = {'<', 'p', '>', 's', 'e', 'a', 'l', 'e', 'd'};
  const std::uint8_t* own = body.data();
  GBytes* bytes = wiping_bytes_take(body);
  gsize size = 0;
  EXPECT_EQ(g_bytes_get_data(bytes, &size), own);
  EXPECT_EQ(size, 9u);
  EXPECT_TRUE(body.empty());
  GBytes* second = g_bytes_ref(bytes);  // as WebKit's stream holds it
  g_bytes_unref(bytes);
  EXPECT_EQ(g_bytes_get_data(second, &size), own) << "alive while a reference is";
  g_bytes_unref(second);

  std::vector<std::uint8_t> empty;
  GBytes* none = wiping_bytes_take(empty);
  EXPECT_EQ(g_bytes_get_size(none), 0u);
  g_bytes_unref(none);
}

}  // namespace
}  // namespace quillory::platform::gtk
