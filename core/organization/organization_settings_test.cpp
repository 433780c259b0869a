/*
 * Tests the settings record through a real store, from raw JSON to the loaded value and from a
 * patch to the stored text. put() writes the row directly, so a test can store text that a save
 * would not produce, and load() reads it back through the public call.
 */
#include "core/organization/organization_settings.h"

#include <gtest/gtest.h>

#include "core/organization/organization_test_fixture.h"

namespace quillory::organisation_test {
namespace {

class OrganizationSettingsTest : public OrganisationTest {
 protected:
  // A failed read is reported and then yields defaults, so the test goes on without dereferencing
  // an error.
  OrganizationSettings load() {
    auto r = store_read_organization_settings(store());
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : OrganizationSettings{};
  }
  static OrganizationSettingsPatch later_patch() {
    OrganizationSettingsPatch p;
    p.later = true;
    return p;
  }
  static OrganizationSettingsPatch tags_on_tend_off() {
    OrganizationSettingsPatch p;
    p.tags = true;
    p.tend = false;
    return p;
  }
  void put(const std::string& json) {
    exec("INSERT INTO settings(key,json) VALUES('organization',?1) "
         "ON CONFLICT(key) DO UPDATE SET json=excluded.json",
         {json});
  }
};

TEST_F(OrganizationSettingsTest, UnreadableValuesFallBackPerField) {
  // No row has been written yet, so this covers the missing-row case.
  EXPECT_EQ(load(), OrganizationSettings{});
  // Expected for the third case: "no", null and "yesterday" each fall back alone, while the valid
  // stacks value beside them still counts.
  OrganizationSettings no_stacks;
  no_stacks.stacks = false;
  OrganizationSettings no_archive;
  no_archive.archive = false;
  no_archive.tendAfter = *time_parse_stamp("2026-03-01T10:00:00.000Z");
  struct Case {
    const char* stored;
    OrganizationSettings expected;
  } cases[] = {
      {"[1,2]", {}},
      {"not json", {}},
      {R"({"tags":"no","stacks":false,"tend":null,"tendAfter":"yesterday"})", no_stacks},
      {R"({"archive":false,"tendAfter":"2026-03-01T10:00:00.000Z"})", no_archive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    put(c.stored);
    EXPECT_EQ(load(), c.expected);
  }
}

TEST_F(OrganizationSettingsTest, SaveKeepsOtherMembersAndLaterMovesTendAfterAWeek) {
  put(R"({"extra":{"a":1},"tags":false})");
  const Timestamp before = time_now_ms();
  auto saved = organization_settings_save(store(), later_patch());
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_FALSE(saved->tags);
  EXPECT_TRUE(saved->stacks);
  ASSERT_TRUE(saved->tendAfter);
  // The save reads the clock itself, so its result is bracketed by readings taken before and after
  // it.
  EXPECT_GE(*saved->tendAfter, before + std::chrono::days{7});
  EXPECT_LE(*saved->tendAfter, time_now_ms() + std::chrono::days{7});
  EXPECT_EQ(load(), *saved);

  auto again = organization_settings_save(store(), tags_on_tend_off());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->tendAfter, saved->tendAfter);  // nothing clears it
  // Compares the exact text: nlohmann::json keeps object keys sorted, and "extra" has survived two
  // saves.
  EXPECT_EQ(text("SELECT json FROM settings WHERE key='organization'"),
            R"({"archive":true,"duplicates":true,"extra":{"a":1},"stacks":true,"tags":true,"tend":false,"tendAfter":")" +
                time_format_stamp(*saved->tendAfter) + "\"}");
}

}  // namespace
}  // namespace quillory::organisation_test
