/*
 * Checks how the organization patch is read from JSON, in object and array form, and which message
 * comes with a refusal.
 */
#include "desktop/payloads/args/organization_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(OrganizationSettingsPatchArg, Refusals) {
  // Five values have no default and the record has six fields, so an array of four is too short
  // and one of seven too long. The short case names 6 elements, the full count, not the five
  // required.
  const Rejection organization[] = {
      {R"({"later":null})", "invalid type: null, expected a boolean"},
      {"[true,null,null,null]", "invalid length 4, expected struct OrganizationSettingsPatch with 6 elements"},
      {"[true,null,null,null,null,false,null]", "invalid length 7, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_organization_settings_patch, "set_organization_settings", "patch", organization);
}

TEST(OrganizationSettingsPatchArg, ArrayFormNeedsItsValuesWithoutDefaults) {
  const auto organization = test::read_accepted(ipc_arg_organization_settings_patch, "set_organization_settings",
                                                "patch", "[true,null,null,null,null]");
  EXPECT_EQ(organization.tags, true);
  // The optionals convert to bool by holding a value, so this checks that null left them empty,
  // not that they hold false.
  EXPECT_FALSE(organization.stacks || organization.duplicates || organization.archive || organization.tend);
  EXPECT_FALSE(organization.later);
  EXPECT_TRUE(test::read_accepted(ipc_arg_organization_settings_patch, "set_organization_settings", "patch",
                                  R"({"later":true,"tend":false})")
                  .later);
}

}  // namespace
}  // namespace quillory
