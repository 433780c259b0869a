/*
 * Exercises the Vault settings through the store: raw JSON is put under "vault", then read or
 * patched through the public functions. Reading replaces an unusable duration with 15, while
 * patching refuses one, and the stored text is compared to show what each call left behind.
 */
#include "core/settings/vault_settings.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

class VaultSettingsTest : public testing_settings::SettingsStore {
 protected:
  std::uint32_t minutes() {
    auto r = vault_settings_get(store());
    EXPECT_TRUE(r.has_value());
    // A failed read yields 0, which is not one of the choices, so the caller's comparison fails
    // too.
    return r ? r->unlock_minutes : 0;
  }
};

TEST_F(VaultSettingsTest, StoredMinutesReadOnlyWhenTheyAreAChoice) {
  EXPECT_EQ(minutes(), 15u);
  struct Case {
    const char* stored;
    std::uint32_t minutes;
  };
  // 60.0 gives 15 because it is a JSON float, not an integer; "[60]" parses but is no object, and
  // "sixty" is not JSON.
  const Case cases[] = {
      {R"({"unlockMinutes":5})", 5},     {R"({"unlockMinutes":30})", 30},   {R"({"unlockMinutes":60})", 60},
      {R"({"unlockMinutes":45})", 15},   {R"({"unlockMinutes":0})", 15},    {R"({"unlockMinutes":60.5})", 15},
      {R"({"unlockMinutes":60.0})", 15}, {R"({"unlockMinutes":"30"})", 15}, {R"({"unlockMinutes":-5})", 15},
      {R"({"unlockMinutes":4294967356})", 15},  // 60 above 2^32 must not wrap into a choice
      {"[60]", 15},                      {"sixty", 15},
  };
  for (const auto& c : cases) {
    put("vault", c.stored);
    EXPECT_EQ(minutes(), c.minutes) << c.stored;
  }
}

TEST_F(VaultSettingsTest, PatchRefusesOtherDurationsAndKeepsUnknownMembers) {
  const std::string before = R"({"theirs":"x","unlockMinutes":30})";
  put("vault", before);
  for (std::uint32_t bad : {0u, 10u, 45u, 61u}) {
    auto r = vault_settings_set(store(), VaultSettingsPatch{bad});
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(r.error().detail(), "the Vault stays unlocked for 5, 15, 30 or 60 minutes");
    EXPECT_EQ(stored("vault"), before);
  }

  auto set = vault_settings_set(store(), VaultSettingsPatch{60});
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->unlock_minutes, 60u);
  EXPECT_EQ(stored("vault"), R"({"theirs":"x","unlockMinutes":60})");

  put("vault", R"({ "unlockMinutes" : 45, "theirs" : "x" })");
  auto empty = vault_settings_set(store(), VaultSettingsPatch{});
  ASSERT_TRUE(empty.has_value());
  // The answer is the effective 15, while the unusable 45 stays stored.
  EXPECT_EQ(empty->unlock_minutes, 15u);
  EXPECT_EQ(stored("vault"), R"({"theirs":"x","unlockMinutes":45})") << "an empty patch rewrites the object as it is";
}

}  // namespace
}  // namespace quillory
