// Removing a settings key.
#include "core/store/settings_table.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory::testing_settings {
namespace {

TEST_F(SettingsStore, DeletesOnlyTheNamedKeyAndAcceptsAMissingOne) {
  put("gone", "{\"a\":1}");
  put("kept", "[1]");
  // The second key was never stored, so its round shows that a delete matching no row still
  // succeeds. Each removal runs in a store_write of its own.
  for (const char* key : {"gone", "never-there"}) {
    auto r = store_write(store(), [&](Connection& c) { return settings_remove(c, key); });
    ASSERT_TRUE(r) << r.error().display();
  }
  EXPECT_EQ(stored("gone"), std::nullopt);
  EXPECT_EQ(stored("kept"), "[1]");
}

}  // namespace
}  // namespace quillory::testing_settings
