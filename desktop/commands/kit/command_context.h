// What every command handler reaches besides its own arguments: the async
// runtime, the registered application state, the application handle with the
// desktop's shared states, the hooks of subsystems that register themselves
// later (the context menus, the sync worker's per-stack
// table), the clipboard, the Hello host and the tip prompt days shown in this
// run (one context per program).
//
// `app()` answers none until AppState is registered (bodies then answer
// no_store). Threads: any thread; the registrations are guarded.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json/store_enums.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/commands/kit/tip_prompt_run.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/platform/context_menu.h"
#include "desktop/platform/dialogs.h"
#include "desktop/platform/shell.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

struct HelloHost;  // desktop/hello/hello_host.h

class CommandContext {
 public:
  explicit CommandContext(Runtime& rt) : runtime_(rt), handle_(std::make_shared<AppHandle>(rt)) {}

  [[nodiscard]] Runtime& runtime() const { return runtime_; }
  // The desktop's shared states (windows, Pop, launch), found by type.
  [[nodiscard]] const std::shared_ptr<AppHandle>& handle() const { return handle_; }

  void set_app(std::shared_ptr<AppState> app) {
    std::lock_guard lock(mutex_);
    if (app) {
      handle_->manage(app);
    } else {
      handle_->forget<AppState>();
    }
    app_ = std::move(app);
  }
  [[nodiscard]] std::shared_ptr<AppState> app() const {
    std::lock_guard lock(mutex_);
    return app_;
  }

  // Records a stack's sync target in the sync worker's per-stack table (off
  // removes it); answers whether the table changed. Absent until the sync
  // worker runs.
  using SyncStackDrive = std::function<bool(std::string_view stack_id, StackSync sync)>;
  void set_sync_stack_drive(SyncStackDrive f) {
    std::lock_guard lock(mutex_);
    sync_stack_drive_ = std::move(f);
  }
  [[nodiscard]] SyncStackDrive sync_stack_drive() const {
    std::lock_guard lock(mutex_);
    return sync_stack_drive_;
  }

  // The shell's context menus and where a menu's choice is sent; absent until
  // the shell registers them (a menu then cannot be shown).
  void set_menus(std::shared_ptr<platform::ContextMenus> menus, std::weak_ptr<platform::EventTarget> target) {
    std::lock_guard lock(mutex_);
    menus_ = std::move(menus);
    menu_target_ = std::move(target);
  }
  [[nodiscard]] std::shared_ptr<platform::ContextMenus> menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
  }
  [[nodiscard]] std::weak_ptr<platform::EventTarget> menu_target() const {
    std::lock_guard lock(mutex_);
    return menu_target_;
  }

  [[nodiscard]] TipPromptRun& tip_prompt_run() { return tip_prompt_run_; }

  // The system clipboard (vault_copy); none: the copy answers `clipboard`.
  void set_clipboard(std::shared_ptr<platform::Clipboard> clipboard) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(clipboard);
  }
  [[nodiscard]] std::shared_ptr<platform::Clipboard> clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
  }

  // The shell's file and folder dialogs; none: a command that asks for a path
  // cannot show one.
  void set_dialogs(std::shared_ptr<platform::Dialogs> dialogs) {
    std::lock_guard lock(mutex_);
    dialogs_ = std::move(dialogs);
  }
  [[nodiscard]] std::shared_ptr<platform::Dialogs> dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
  }

  // Hello unlock's native component and window questions; none: Hello is
  // unavailable and its prompting commands answer hello_window.
  void set_hello_host(std::shared_ptr<const HelloHost> host) {
    std::lock_guard lock(mutex_);
    hello_host_ = std::move(host);
  }
  [[nodiscard]] std::shared_ptr<const HelloHost> hello_host() const {
    std::lock_guard lock(mutex_);
    return hello_host_;
  }

 private:
  Runtime& runtime_;
  TipPromptRun tip_prompt_run_;
  const std::shared_ptr<AppHandle> handle_;
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> app_;
  SyncStackDrive sync_stack_drive_;
  std::shared_ptr<platform::ContextMenus> menus_;
  std::weak_ptr<platform::EventTarget> menu_target_;
  std::shared_ptr<platform::Clipboard> clipboard_;
  std::shared_ptr<platform::Dialogs> dialogs_;
  std::shared_ptr<const HelloHost> hello_host_;
};

// One call as a handler sees it: the read payload and the label of the view
// that sent it.
struct Call {
  InvokePayload payload;
  std::string window;
};

using CommandHandler = asio::awaitable<platform::Answer> (*)(CommandContext&, Call&);

// Declares a command handler: the function a CommandHandler points to.
//   QUILLORY_HANDLER(cmd_note_get);
#define QUILLORY_HANDLER(name) asio::awaitable<platform::Answer> name(CommandContext& ctx, Call& call)

}  // namespace quillory::desktop
