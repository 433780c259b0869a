// What every command handler reaches besides its own arguments: the async
// runtime, the registered application state, the application handle with
// the desktop's shared states, and the hooks of subsystems that register
// themselves later (the global shortcuts).
//
// `app()` answers none until AppState is registered (bodies then answer
// no_store). Threads: any thread; the registrations are guarded.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/platform/shell.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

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

  // Registers the global shortcuts again from the settings (after a store
  // retry); absent until the shortcuts are set up.
  void set_hotkeys_register(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    hotkeys_register_ = std::move(f);
  }
  [[nodiscard]] std::function<void()> hotkeys_register() const {
    std::lock_guard lock(mutex_);
    return hotkeys_register_;
  }

 private:
  Runtime& runtime_;
  const std::shared_ptr<AppHandle> handle_;
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> app_;
  std::function<void()> hotkeys_register_;
};

// One call as a handler sees it: the read payload and the label of the view
// that sent it.
struct Call {
  InvokePayload payload;
  std::string window;
};

using CommandHandler = asio::awaitable<platform::Answer> (*)(CommandContext&, Call&);

}  // namespace quillory::desktop
