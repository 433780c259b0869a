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

struct ClaudeFixture : CommandFixture {
  std::shared_ptr<platform::HeadlessWindows> windows = std::make_shared<platform::HeadlessWindows>();
  std::shared_ptr<SelectionHandOver> hand_over = std::make_shared<SelectionHandOver>();

  ClaudeFixture() {
    ctx->handle()->manage<platform::WindowShell>(windows);
    ctx->handle()->manage<platform::EventTarget>(shell);
    ctx->handle()->manage(hand_over);
    ctx->handle()->manage(std::make_shared<PendingOpenNote>());
    EXPECT_TRUE(windows->create(platform::WindowLook{.label = "main"}));
    EXPECT_TRUE(windows->show("main"));
  }
  // The shell holds the handler that holds the handle: the cycle ends here.
  ~ClaudeFixture() { ctx->handle()->forget<platform::EventTarget>(); }

  void claude_connection(bool on) {
    ok("set_general_settings", {{"patch", {{"claudeConnection", on}}}});
  }
  // A stack Claude can see, named `name`.
  std::string claude_stack(const std::string& name) {
    auto made = ok("stack_create", {{"new", {{"name", name}}}});
    const std::string id = made["id"].get<std::string>();
    ok("stack_update", {{"id", id}, {"patch", {{"claude", true}}}});
    return id;
  }
  std::string note(const std::string& stack_id, const std::string& html) {
    return ok("note_create", {{"stackId", stack_id}, {"new", new_note(html)}})["id"].get<std::string>();
  }
};

}  // namespace quillory::desktop
