// The back end a shell talks to: the runtimes, the application state and the
// command table that answers the page. The program and the test host build
// one each; torn down by `shutdown` (or its destructor).
// Any thread, unless a function says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/app/app_state.h"
#include "desktop/app/event_sink.h"
#include "desktop/accounts/accounts.h"
#include "desktop/drives/factory/drive_factory.h"
#include "desktop/commands/kit/command_context.h"
#include "desktop/os_lock/os_lock_watcher.h"
#include "desktop/platform/shell.h"
#include "desktop/runtime/runtime.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

// The drive accounts and the drive clients' settings; a host without them
// starts no sync worker.
struct SyncSetup {
  std::shared_ptr<Accounts> accounts;
  DriveFactorySettings drives;
};

// The back end. The invoke handler exists from the start; commands answer
// `no_store` until the set-up hook has started the application state.
class PipeServer;  // desktop/pipe/pipe_server.h
struct HelloHost;  // desktop/hello/hello_host.h

class Backend {
 public:
  Backend();
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  [[nodiscard]] platform::InvokeHandler invoke_handler() const;
  // The application handle through which desktop tasks find the shared states.
  [[nodiscard]] const std::shared_ptr<AppHandle>& handle() const { return ctx_->handle(); }
  // The application state; none before `start` and after `shutdown`.
  [[nodiscard]] std::shared_ptr<AppState> app() const { return ctx_->app(); }

  // Builds the application state (the store opens in the background) with
  // events going to `windows`, and starts Claude's socket. `tray_refresh`
  // lets the tray's Vault item follow every lock and unlock. `identity` is
  // this PC's machine identity, read before the state is built (none in tests
  // that do not ask for it). With `sync`, start_sync follows at once.
  void start(const std::optional<std::filesystem::path>& db_path, std::shared_ptr<platform::EventTarget> windows,
             std::function<void()> tray_refresh = {}, MachineIdentity identity = {},
             std::optional<SyncSetup> sync = std::nullopt);
  // Registers the accounts and starts the sync worker. Once, after start.
  void start_sync(SyncSetup sync);
  // Starts the OS-lock watcher (once; later calls do nothing). The program
  // starts it late in its set-up, after the theme watcher.
  void watch_os_lock();
  [[nodiscard]] bool os_lock_watched() const { return os_lock_ != nullptr; }
  // The shell's clipboard, context menus and file dialogs, for the commands;
  // menu choices go to `windows` as given to start().
  void set_shell_services(std::shared_ptr<platform::Clipboard> clipboard,
                          std::shared_ptr<platform::ContextMenus> menus,
                          std::shared_ptr<platform::Dialogs> dialogs = nullptr);
  // Hello unlock's native call and window question in place of the
  // program's own (the test host's, over a fake user verifier). After start.
  void set_hello_host(std::shared_ptr<HelloHost> host);
  // The exit steps: stops the Claude socket, the registered sync worker and
  // the OS-lock watcher, wipes the Pop window's kept text (when its state is
  // registered), locks the Vault (reason exit), clears a copied secret still
  // pending at once, closes the store and stops the runtimes. On the shell's
  // loop in the program, since the clipboard is served from there.
  void shutdown();

 private:
  Runtime runtime_;
  std::shared_ptr<CommandContext> ctx_;
  std::shared_ptr<platform::EventTarget> windows_;
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<AppState> app_;
  std::unique_ptr<OsLockWatcher> os_lock_;
  std::shared_ptr<SyncWorker> sync_worker_;
  std::shared_ptr<PipeServer> pipe_;
};

}  // namespace quillory::desktop
