// HeadlessShell: the shell in process, for tests and the test host.
//
//   HeadlessShell shell;                        // windows "main" and "pop"
//   shell.set_handler(invoke_handler);          // the program's one handler
//   Answer a = shell.invoke("main", "note_get", R"({"id":"..."})");
//   auto seen = shell.events("main");           // every event, in arrival order
//
// Invokes are admitted by the injected Admission (default: admit all) before
// the handler sees them; the window label is the one the caller names as the
// sending view and never comes from the message. An unknown command is
// rejected with the shell's not-found text. Events are recorded per window in
// the order they arrive; `emit` goes to every window, `emit_to` to one.
//
// `close` is the windows going away under their pages: every invoke still
// waiting is answered with a rejection at once (a later answer from the
// program is ignored), and every later invoke is rejected without reaching
// the handler. Events are still recorded.
//
// Threads: every member may be called from any thread. invoke blocks until
// the call is answered; invoke_async returns a future instead.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/context_menu.h"
#include "desktop/platform/dialogs.h"
#include "desktop/platform/opener.h"
#include "desktop/platform/shell.h"

namespace quillory::platform {

class HeadlessShell final : public EventTarget {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  explicit HeadlessShell(std::vector<std::string> windows = {"main", "pop"}, Admission admission = {});

  void set_handler(InvokeHandler handler);

  // `raw`: the body is a command's raw request bytes, not a JSON object.
  [[nodiscard]] std::future<Answer> invoke_async(std::string_view window, std::string command, std::string body,
                                                 bool raw = false);
  [[nodiscard]] Answer invoke(std::string_view window, std::string command, std::string body = "{}");
  [[nodiscard]] Answer invoke_raw(std::string_view window, std::string command, std::string bytes);
  // The shell's own opener key ("plugin:opener|open_url") goes to `opener`;
  // without one it is an unknown command.
  void set_opener(std::shared_ptr<Opener> opener);

  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override;

  [[nodiscard]] std::vector<Event> events(std::string_view window) const;
  void clear_events();

  void close();

 private:
  struct Call;

  std::vector<std::string> windows_;
  Admission admission_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  // Calls handed on since the last close, for `close` to answer; pruned of
  // expired ones as new ones come. Observed only, so a reply dropped
  // unanswered still breaks its promise.
  std::vector<std::weak_ptr<Call>> waiting_;
  InvokeHandler handler_;
  std::shared_ptr<Opener> opener_;
  std::vector<std::vector<Event>> seen_;  // per window, in windows_ order
};

// A clipboard in memory: what the program and "other programs" (the test)
// put on it, with a switch that keeps it open elsewhere (every open fails).
class HeadlessClipboard final : public Clipboard {
 public:
  bool write_secret_text(std::string_view text) override;
  ClearOutcome clear_if_same(const std::function<bool(std::string_view)>& matches) override;

  // Another program's copy.
  void set_text(std::optional<std::string> text);
  [[nodiscard]] std::optional<std::string> text() const;
  void set_held_elsewhere(bool held);
  void set_write_fails(bool fails);
  // Whether the last write carried the history-exclusion marker.
  [[nodiscard]] bool excluded_from_history() const;

 private:
  void replace_text(std::optional<std::string> text);  // under mutex_

  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  bool held_ = false;
  bool write_fails_ = false;
  bool excluded_ = false;
};

// Dialogs that answer from a script: each call takes the next scripted answer
// (none when the script is empty) and records its request.
class HeadlessDialogs final : public Dialogs {
 public:
  void script(std::optional<std::string> answer);
  // One answer of several paths, for pick_files (the other dialogs take the first).
  void script_many(std::vector<std::string> answers);
  [[nodiscard]] std::vector<DialogRequest> requests() const;

  std::optional<std::string> pick_file(const DialogRequest& request) override;
  std::vector<std::string> pick_files(const DialogRequest& request) override;
  std::optional<std::string> pick_folder(const DialogRequest& request) override;
  std::optional<std::string> save_file(const DialogRequest& request) override;

 private:
  std::vector<std::string> next(const DialogRequest& request);
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> script_;  // empty: cancelled
  std::vector<DialogRequest> requests_;
};

// An opener that starts nothing: it records each address with its window
// (or fails the next one, when asked).
class HeadlessOpener final : public Opener {
 public:
  struct Opened {
    std::string window;
    std::string url;
  };
  void open_url(std::string_view window, std::string url, Done done) override;
  void fail_next(std::string why);
  [[nodiscard]] std::vector<Opened> opened() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> fail_next_;
  std::vector<Opened> opened_;
};

// Context menus that answer from a script: each popup records its menu and
// takes the next scripted choice (none: the menu is dismissed, or fails to
// show when `fail_next` was asked for). A chosen id and the closing are
// handed on before popup returns.

class HeadlessContextMenus final : public ContextMenus {
 public:
  void script(std::optional<std::string> chosen_id);
  void fail_next();
  [[nodiscard]] std::vector<MenuPopup> shown() const;

  void popup(MenuPopup menu, MenuChosen chosen, MenuClosed closed) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<std::string>> script_;
  bool fail_next_ = false;
  std::vector<MenuPopup> shown_;
};

}  // namespace quillory::platform
