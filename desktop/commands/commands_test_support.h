// Test support: the command path end to end. A headless shell whose invoke
// handler is the program's, over an AppState whose store lives in a temporary
// folder, with scripted context menus and file dialogs (unscripted: every
// dialog is cancelled), in-process global shortcuts and a login item kept in
// the temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "core/json/value/json_value.h"
#include "desktop/app/app_test_support.h"
#include "desktop/commands/command_table.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/login_item/login_item.h"
#include "desktop/platform/headless/headless_shortcuts.h"

namespace quillory::desktop {

struct CommandFixture : AppFixture {
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  std::shared_ptr<platform::HeadlessContextMenus> menus = std::make_shared<platform::HeadlessContextMenus>();
  std::shared_ptr<platform::HeadlessShortcuts> shortcuts = std::make_shared<platform::HeadlessShortcuts>();
  std::shared_ptr<platform::HeadlessDialogs> dialogs = std::make_shared<platform::HeadlessDialogs>();

  explicit CommandFixture(bool register_app = true) {
    if (register_app) ctx->set_app(app);
    ctx->set_menus(menus, shell);
    ctx->set_dialogs(dialogs);
    hotkeys_manage(ctx->handle(), shortcuts);
    ctx->handle()->manage(std::make_shared<LoginItemState>(
        login_item_new(false, std::filesystem::path("/opt/quillory/quillory")), true, dir.path() / "autostart"));
    shell->set_handler(make_invoke_handler(ctx));
  }

  platform::Answer call(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    return shell->invoke("main", std::move(command), args.dump());
  }
  // The answer's value; fails the test when the call did not succeed.
  nlohmann::json ok(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(command, args);
    EXPECT_EQ(a.kind, platform::Answer::Kind::value) << command << ": " << a.text;
    if (a.kind != platform::Answer::Kind::value) return nullptr;
    return nlohmann::json::parse(a.text);
  }
  // The error object's code; "" when the call did not answer an error.
  std::string error_code(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(std::move(command), args);
    if (a.kind != platform::Answer::Kind::error) return "";
    return nlohmann::json::parse(a.text).at("code").get<std::string>();
  }
  // The rejection text, or "" when the call was not rejected.
  std::string rejection(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(std::move(command), args);
    return a.kind == platform::Answer::Kind::rejection ? a.text : "";
  }
  std::string first_stack() { return ok("stack_list", {{"includeArchived", false}})[0]["id"].get<std::string>(); }
  // Every event of `name` the main window received, payloads parsed.
  std::vector<nlohmann::json> events_named(std::string_view name) {
    std::vector<nlohmann::json> out;
    for (const auto& e : shell->events("main")) {
      if (e.name == name) out.push_back(nlohmann::json::parse(e.payload));
    }
    return out;
  }
  // "area:version" of every data-changed the main window received, in order.
  std::vector<std::string> changes() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      if (e.name != "data-changed") continue;
      auto p = nlohmann::json::parse(e.payload);
      out.push_back(p["area"].get<std::string>() + ":" + std::to_string(p["version"].get<std::uint64_t>()));
    }
    return out;
  }
};

inline nlohmann::json new_note(std::string_view html, bool hashtags = false) {
  return {{"html", html}, {"hashtags", hashtags}};
}

}  // namespace quillory::desktop
