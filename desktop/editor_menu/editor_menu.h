// The editor's right-click menu: the program's entries built from the page's
// editor state, and the broker that holds each right click until the page
// answers.
//
//   EditorMenuBroker broker(target, post);       // post: to the shell's loop
//   auto id = broker.request("main");            // emits "editor-menu-request"
//   broker.complete(*id, "main", state);         // the page's answer
//   auto entries = broker.answered(*id);         // the shell adds them
//
// Request ids count up from 1 per right click and skip 0 after wrapping. An
// answer is taken only from the window the right click happened in, and only
// while the request waits; a late or foreign answer finds nothing. A chosen
// entry whose id is one of the program's reaches that window as
// "editor-menu-choice" {action}.
//
// Threads: the broker's members belong to the shell's loop, except `post`,
// which the editor_menu_state command calls from the async runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/payloads/args/editor_args.h"
#include "desktop/platform/editor_menu_host.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

// The program's entries for a state, in menu order (none: nothing at all).
[[nodiscard]] std::vector<platform::MenuEntry> editor_menu_entries(const EditorMenuState& state);

// Whether an id is one of the program's own entries.
[[nodiscard]] bool editor_menu_is_app_item(std::string_view id);

class EditorMenuBroker final : public platform::EditorMenuHost, public std::enable_shared_from_this<EditorMenuBroker> {
 public:
  // Hands work to the shell's loop; false when it cannot.
  using Post = std::function<bool(std::function<void()>)>;

  EditorMenuBroker(std::weak_ptr<platform::EventTarget> target, Post post)
      : target_(std::move(target)), post_(std::move(post)) {}

  std::optional<std::uint32_t> request(std::string_view window) override;
  std::optional<std::vector<platform::MenuEntry>> answered(std::uint32_t id) override;
  void abandon(std::uint32_t id) override;
  void chosen(std::string_view window, std::string_view item_id) override;

  // Finishes a waiting request (window none: the time-out, any window).
  void complete(std::uint32_t id, std::optional<std::string> window, std::optional<EditorMenuState> state);
  // complete() on the shell's loop; false when it could not be posted.
  [[nodiscard]] bool post_complete(std::uint32_t id, std::string window, std::optional<EditorMenuState> state);

 private:
  struct Pending {
    std::string window;
    std::optional<std::vector<platform::MenuEntry>> entries;  // set once answered
  };
  std::weak_ptr<platform::EventTarget> target_;
  Post post_;
  std::uint32_t last_id_ = 0;
  std::map<std::uint32_t, Pending> pending_;
};

}  // namespace quillory::desktop
