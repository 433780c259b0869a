// Test support for Claude: the command fixture with the main window shown in
// headless windows, events going to the headless shell, the selection
// hand-over and the open-note hand-over registered, and helpers that make a
// stack Claude can see and notes in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/commands/claude/selection_hand_over.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/open_note/open_note.h"
#include "desktop/platform/headless/headless_windows.h"

namespace quillory::desktop {

// `Base`: the command fixture to build on (CommandFixture, or one with a Vault).
template <class Base = CommandFixture>
struct ClaudeFixtureOf : Base {
  using Base::ctx;
  using Base::ok;

  std::shared_ptr<platform::HeadlessWindows> windows = std::make_shared<platform::HeadlessWindows>();
  std::shared_ptr<SelectionHandOver> hand_over = std::make_shared<SelectionHandOver>();

  ClaudeFixtureOf() {
    const std::shared_ptr<AppHandle> handle = ctx->handle();
    handle->manage<platform::WindowShell>(windows);
    handle->manage<platform::EventTarget>(this->shell);
    handle->manage(hand_over);
    handle->manage(std::make_shared<PendingOpenNote>());
    EXPECT_TRUE(windows->create(platform::WindowLook{.label = "main"}));
    EXPECT_TRUE(windows->show("main"));
  }
  // The shell holds the handler that holds the handle: the cycle ends here.
  ~ClaudeFixtureOf() {
    const std::shared_ptr<AppHandle> handle = ctx->handle();
    handle->forget<platform::EventTarget>();
  }

  void claude_connection(bool on) {
    ok("set_general_settings", {{"patch", {{"claudeConnection", on}}}});
  }
  // A stack Claude can see, named `name`.
  std::string claude_stack(const std::string& name) {
    const nlohmann::json made = ok("stack_create", {{"new", {{"name", name}}}});
    const std::string id = made["id"].get<std::string>();
    ok("stack_update", {{"id", id}, {"patch", {{"claude", true}}}});
    return id;
  }
  std::string note(const std::string& stack_id, const std::string& html) {
    const nlohmann::json made = ok("note_create", {{"stackId", stack_id}, {"new", new_note(html)}});
    return made["id"].get<std::string>();
  }
};

using ClaudeFixture = ClaudeFixtureOf<>;

}  // namespace quillory::desktop
