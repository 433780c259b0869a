/*
 * Checks that the banner commands and the settings save work on one shared hotkey record, and
 * which error they give when that record or the application state is missing.
 */
#include <gtest/gtest.h>

#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;

TEST(HotkeyCommands, StatusBannerAndSettingsGoThroughTheSharedRecord) {
  CommandFixture f;
  // The chord must be held before store_retry, so that the status read after it finds the pop
  // shortcut taken.
  f.shortcuts->hold_elsewhere({platform::kModCtrl | platform::kModShift, "P"});
  EXPECT_EQ(f.ok("store_retry"), (json{{"state", "open"}}));
  EXPECT_EQ(f.ok("hotkey_status"),
            (json{{"pop", {{"chord", "Ctrl+Shift+P"}, {"reason", "taken"}}}, {"paste", nullptr}}));
  EXPECT_EQ(f.events_named("hotkey-status"), std::vector<json>{nullptr});
  EXPECT_EQ(f.ok("hotkey_banner_dismissed"), false);
  EXPECT_EQ(f.ok("dismiss_hotkey_banner"), nullptr);
  EXPECT_EQ(f.ok("hotkey_banner_dismissed"), true);

  auto saved = f.ok("set_general_settings", {{"patch", {{"popHotkey", {{"op", "set"}, {"value", "Alt+N"}}}}}});
  EXPECT_EQ(saved["settings"]["popHotkey"], "Alt+N");
  EXPECT_EQ(saved["loginItemNotUpdated"], false);
  EXPECT_EQ(f.ok("hotkey_status"), (json{{"pop", nullptr}, {"paste", nullptr}}));
  // The dismissal above does not outlast the change of chord: the banner counts as not dismissed
  // again.
  EXPECT_EQ(f.ok("hotkey_banner_dismissed"), false);

  // "alt+n" clashes with the saved "Alt+N", so the duplicate check does not depend on letter case.
  auto refused = f.call("set_general_settings", {{"patch", {{"pasteHotkey", {{"op", "set"}, {"value", "alt+n"}}}}}});
  EXPECT_EQ(refused.text,
            R"({"code":"hotkey_duplicate","message":"Pop and paste to pop can't use the same key combination.","path":null})");

  // With the record gone but the application state present, the handlers reach their own null
  // check and answer `internal`.
  f.ctx->handle()->forget<HotkeyState>();
  for (const char* name : {"hotkey_status", "dismiss_hotkey_banner", "hotkey_banner_dismissed"}) {
    EXPECT_EQ(f.error_code(name), "internal") << name;
  }
}

TEST(HotkeyCommands, WithoutTheApplicationStateTheyAnswerNoStore) {
  CommandFixture f(false);
  for (const char* name : {"hotkey_status", "dismiss_hotkey_banner", "hotkey_banner_dismissed"}) {
    EXPECT_EQ(f.error_code(name), "no_store") << name;
  }
}

}  // namespace
}  // namespace quillory::desktop
