#include "desktop/backend/backend.h"

#include "desktop/app/vault_slot.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/commands/claude/selection_hand_over.h"
#include "desktop/commands/command_table.h"
#include "desktop/commands/import/import_state.h"
#include "desktop/hello/hello_backend.h"
#include "desktop/hello/hello_host.h"
#include "desktop/logging/log.h"
#include "desktop/native/hello/hello_native.h"
#include "desktop/open_note/open_note.h"
#include "desktop/pipe/pipe_server.h"
#include "desktop/platform/window_shell.h"
#include "desktop/pop/pop_state.h"
#include "desktop/sync_worker/app_sync_tasks.h"

namespace quillory::desktop {

namespace {

// The shell as the desktop's shared states see it: held weakly, since the
// shell holds the invoke handler that reaches those states.
class WeakTarget final : public platform::EventTarget {
 public:
  explicit WeakTarget(std::weak_ptr<platform::EventTarget> target) : target_(std::move(target)) {}
  void emit(std::string_view event, std::string payload_json) override {
    if (auto t = target_.lock()) t->emit(event, std::move(payload_json));
  }
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override {
    if (auto t = target_.lock()) t->emit_to(window, event, std::move(payload_json));
  }
  void emit_reporting(std::string_view event, std::string payload_json, DeliveryFailed failed) override {
    if (auto t = target_.lock()) t->emit_reporting(event, std::move(payload_json), std::move(failed));
  }

 private:
  std::weak_ptr<platform::EventTarget> target_;
};

// Command handlers wait on the async threads; every body runs on the pool.
constexpr std::size_t kAsyncThreads = 2;
constexpr std::size_t kBlockingThreads = 8;

}  // namespace

Backend::Backend()
    : runtime_(kAsyncThreads, kBlockingThreads), ctx_(std::make_shared<CommandContext>(runtime_)) {}

Backend::~Backend() { shutdown(); }

platform::InvokeHandler Backend::invoke_handler() const { return make_invoke_handler(ctx_); }

void Backend::start(const std::optional<std::filesystem::path>& db_path,
                    std::shared_ptr<platform::EventTarget> windows, std::function<void()> tray_refresh,
                    MachineIdentity identity, std::optional<SyncSetup> sync) {
  windows_ = std::move(windows);
  ctx_->handle()->manage<platform::EventTarget>(std::make_shared<WeakTarget>(windows_));
  auto import_state = std::make_shared<ImportState>();
  if (db_path && db_path->has_parent_path()) {
    // Answers parked by a window that closed as the program before this one quit.
    import_state->held_file = db_path->parent_path() / kHeldAnswersFileName;
    import_state->held = held_import_kept(*import_state->held_file);
  }
  ctx_->handle()->manage(std::move(import_state));
  sink_ = std::make_shared<EventSink>(windows_, std::move(tray_refresh));
  // Without a data folder the state records the failure (and logs it).
  app_ = app_state_new(runtime_, db_path, sink_, std::move(identity));
  ctx_->set_app(app_);
  // Hello unlock's native side, and its window question answered by the
  // shell's window operations once the shell has registered them (until then
  // the prompting Hello commands answer hello_window). The user verifier asks
  // through the desktop's own agent and takes no parent window, so the handle
  // is only a token that the window exists.
  auto hello = std::make_shared<HelloHost>();
  hello->native = [](std::int32_t op, const void* window, const char16_t* credential, const std::uint8_t* challenge,
                     std::uint8_t* out) {
    std::string why;
    const int code = native::hello_native_explained(op, window, credential, challenge, out, why);
    if (!why.empty()) log_warn(kLogHello, "the system keyring could not keep the system sign-in key: " + why);
    return code;
  };
  hello->window = [weak = std::weak_ptr<AppHandle>(ctx_->handle())](
                      std::string_view label) -> std::optional<HelloWindow> {
    auto handle = weak.lock();
    auto shell = handle ? handle->state<platform::WindowShell>() : nullptr;
    if (!shell) return std::nullopt;
    auto visible = shell->is_visible(label);
    if (!visible) return std::nullopt;
    return HelloWindow{*visible, shell.get()};
  };
  // The launch work's clean-up of stale credentials finds it by type.
  ctx_->handle()->manage(std::make_shared<HelloHost>(*hello));
  ctx_->set_hello_host(std::move(hello));
  // Claude's socket, for the folder that holds the database; what it hands
  // to the main window (a note to open, a selection asked for) comes first.
  ctx_->handle()->manage(std::make_shared<PendingOpenNote>());
  ctx_->handle()->manage(std::make_shared<SelectionHandOver>());
  std::optional<std::filesystem::path> data_dir;
  if (db_path && db_path->has_parent_path()) data_dir = db_path->parent_path();
  pipe_ = pipe_start(ctx_->handle(), data_dir);
  if (sync) start_sync(std::move(*sync));
}

void Backend::start_sync(SyncSetup sync) {
  ctx_->handle()->manage(sync.accounts);
  sync_worker_ = sync_worker_start(app_, [app = std::weak_ptr<AppState>(app_), sync](SyncWorkerShared& shared) {
    return app_sync_tasks_new(app, shared, [&sync](const std::atomic<bool>* stop,
                                                std::function<bool()> interrupted) {
      return std::make_unique<DriveFactory>(sync.accounts, sync.drives, stop, std::move(interrupted));
    });
  });
  ctx_->handle()->manage(sync_worker_);
  // A stack whose sync target changes shows its new drive's state at once.
  ctx_->set_sync_stack_drive([shared = sync_worker_->shared](std::string_view stack_id, StackSync target) {
    std::optional<Drive> drive;
    if (target == StackSync::drive) drive = Drive::drive;
    if (target == StackSync::onedrive) drive = Drive::onedrive;
    return status_stack_drive_set(shared->status, std::string(stack_id), drive);
  });
}

void Backend::watch_os_lock() {
  if (!os_lock_) os_lock_ = os_lock_watcher_start([ctx = ctx_] { return ctx->app(); }, OsLockSettings{});
}

void Backend::set_hello_host(std::shared_ptr<HelloHost> host) {
  ctx_->handle()->manage(std::make_shared<HelloHost>(*host));
  ctx_->set_hello_host(std::move(host));
}

void Backend::set_shell_services(std::shared_ptr<platform::Clipboard> clipboard,
                                 std::shared_ptr<platform::ContextMenus> menus,
                                 std::shared_ptr<platform::Dialogs> dialogs) {
  ctx_->set_clipboard(std::move(clipboard));
  ctx_->set_dialogs(std::move(dialogs));
  ctx_->set_menus(std::move(menus), ctx_->handle()->state<platform::EventTarget>());
}

void Backend::shutdown() {
  pipe_.reset();  // no new Claude requests; the socket file goes
  if (auto worker = ctx_->handle()->state<SyncWorker>()) sync_worker_guard(*worker);
  sync_worker_.reset();
  os_lock_.reset();
  if (app_) {
    if (auto pop = ctx_->handle()->state<PopState>()) pop_capture_clear(*pop);
    // The Vault locks first, so no secret can be copied once the clearing
    // has looked; the clearing still has the store open behind it.
    vault_lock(*app_, LockReason::exit);
    if (auto clipboard = ctx_->clipboard()) clipboard_clear_at_exit(*app_, *clipboard);
    state_store_close(*app_);
    ctx_->set_app(nullptr);
    app_.reset();
  }
  runtime_.stop();
}

}  // namespace quillory::desktop
