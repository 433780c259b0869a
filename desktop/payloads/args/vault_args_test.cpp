/*
 * Checks the vault patch reader: which numbers and array lengths it refuses, and what the array
 * form fills in.
 */
#include "desktop/payloads/args/vault_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(VaultSettingsPatchArg, Refusals) {
  // -5 is a whole number but lies below the u32 range, so it is an invalid value and not an
  // invalid type. The record has one key, so a second array value is too many.
  const Rejection vault[] = {
      {R"({"unlockMinutes":-5})", "invalid value: integer `-5`, expected u32"},
      {"[15,1]", "invalid length 2, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", vault);
}

TEST(VaultSettingsPatchArg, ArrayFormNeedsNoValue) {
  EXPECT_EQ(test::read_accepted(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", "[10]").unlock_minutes,
            10u);
  // No value at all is accepted and equals a patch that changes nothing.
  EXPECT_EQ(test::read_accepted(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", "[]"),
            VaultSettingsPatch{});
}

}  // namespace
}  // namespace quillory
