

#include "desktop/app/theme_sessions.h"
#include "desktop/editor_menu/editor_menu.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/jobs/background_jobs.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/launch/launch.h"
#include "desktop/login_item/login_item.h"
#include "desktop/main/setup.h"
#include "desktop/platform/gio/gio_file_handover.h"
#include "desktop/platform/gtk/gtk_clipboard.h"
#include "desktop/platform/gtk/gtk_context_menus.h"
#include "desktop/platform/gtk/gtk_pdf_printer.h"
#include "desktop/platform/gtk/gtk_tray.h"
#include "desktop/platform/gtk/libnotify_notifications.h"
#include "desktop/platform/opener.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/window_events.h"
#include "desktop/reminders/due_reminders.h"
#include "desktop/rich_pdf/rich_pdf.h"
#include "desktop/themes/watch/theme_watch.h"
#include "desktop/accounts/oauth_providers.h"
#include "desktop/drives/factory/drive_factory.h"
#include "desktop/logging/log.h"
#include "desktop/platform/secrets/credential_store.h"
#include "desktop/sync_worker/machine_identity.h"
#include "desktop/themes/theme_shelf_state.h"
#include "desktop/windows/window_state_file.h"
#include <cstdlib>
#include <stdexcept>

namespace quillory::desktop {

namespace {

// The shell outlives the back end's use of it: the exit steps stop the back
// end before the shell goes.
template <class T>
std::shared_ptr<T> unowned(T& value) {
  return std::shared_ptr<T>(&value, [](T*) {});
}

#ifdef NDEBUG
constexpr bool kDevelopmentBuild = false;
#else
constexpr bool kDevelopmentBuild = true;
#endif

// A development build adds a login item only while its data folder is
// overridden, so trying the program never makes the real one start at login.
bool login_item_allowed() {
  const char* dir = std::getenv("QUILLORY_DATA_DIR");
  return !kDevelopmentBuild || (dir != nullptr && dir[0] != '\0');
}

// The drive accounts over the client registrations of services.json (in the
// data folder) and the saved accounts in the Secret Service.
SyncSetup sync_setup(const ProgramState& state) {
  std::optional<ServiceSettings> services;
  if (state.paths) {
    services = read_services_json(state.paths->data_dir / kServicesFile, kDevelopmentBuild);
    if (!services) log_warn(kLogLaunch, "services.json did not read, so no drive has a client registration");
  }
  if (!services) services = ServiceSettings{};
  auto credentials = std::make_shared<SecretServiceCredentials>(state.app_id);
  return SyncSetup{std::make_shared<Accounts>(oauth_providers(*services), std::move(credentials)),
                   drive_factory_settings(*services)};
}

}  // namespace

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, Backend& backend,
                const std::vector<std::string>& args) {
  state.paths = process_data_paths();
  std::weak_ptr<AppHandle> weak_handle = backend.handle();
  backend.start(
      state.paths ? std::optional(state.paths->db_path) : std::nullopt, unowned<platform::EventTarget>(shell),
      [weak_handle] {
        if (auto h = weak_handle.lock()) tray_refresh_lock_item(h);
      },
      machine_identity_read(machine_identity_system_sources(state.app_id)));
  const auto& handle = backend.handle();
  handle->manage(unowned<platform::WindowShell>(shell));
  hotkeys_manage(handle, system_shortcuts());
  hotkeys_start(handle);
  handle->manage(std::make_shared<LoginItemState>(login_item_new(kDevelopmentBuild, running_executable()),
                                                  login_item_allowed(), autostart_folder()));
  desktop_states_register(*handle, window_state_path(state.app_id));
  auto clipboard = std::make_shared<platform::gtk::GtkSystemClipboard>();
  handle->manage<platform::ClipboardReader>(clipboard);
  backend.set_shell_services(clipboard,
                             std::make_shared<platform::gtk::GtkContextMenus>(
                                 [&shell](std::string_view label) { return shell.native_window(label); }),
                             shell.dialogs());
  handle->manage<platform::Opener>(shell.opener());
  handle->manage<platform::FileHandover>(std::make_shared<platform::GioFileHandover>());
  rich_pdf_manage(*handle, [](platform::PdfServe serve) {
    return std::make_shared<platform::gtk::GtkPdfPrinter>(std::move(serve));
  });
  handle->manage(theme_shelf_new(theme_shelf_origin(), std::nullopt));  // trusted through the system store
  handle->manage(std::make_shared<ThemeImports>());
  handle->manage(std::make_shared<ThemeEdits>());
  backend.start_sync(sync_setup(state));
  auto editor_menu = std::make_shared<EditorMenuBroker>(handle->state<platform::EventTarget>(),
                                                        [&shell](std::function<void()> work) {
                                                          shell.post(std::move(work));
                                                          return true;
                                                        });
  handle->manage(editor_menu);
  shell.set_editor_menu(editor_menu);
  std::weak_ptr<AppHandle> weak = handle;
  shell.set_window_events([weak](std::string_view label, platform::WindowEventKind kind) {
    auto h = weak.lock();
    return h ? window_event_dispatch(h, label, kind) : false;
  });
  handle->manage<platform::Notifications>(
      std::make_shared<platform::gtk::LibnotifyNotifications>(state.product_name));
  handle->manage(background_start(handle));
  handle->manage(reminders_start(handle));
  handle->manage(theme_watch_start(handle));
  backend.watch_os_lock();
  // Last before the launch work; a tray that cannot be built ends the program.
  handle->manage<platform::Tray>(platform::gtk::gtk_tray_new(state.app_id));
  handle->manage(std::make_shared<PasteToPopWork>(paste_to_pop_work()));
  if (auto built = tray_build(handle); !built) throw std::runtime_error(built.error());
  launch_first(handle, args);
}

void second_launch(Backend& backend, std::vector<std::string> args, std::optional<std::string> cwd) {
  launch_second(backend.handle(), std::move(args), std::move(cwd));
}

void exit_steps(Backend& backend) {
  const auto& handle = backend.handle();
  // A shelf transfer still running ends within a second.
  if (auto shelf = handle->state<ThemeShelf>()) shelf->stop = true;
  // Joins the thread; a refresh in progress ends first.
  if (auto watch = handle->state<ThemeWatch>()) theme_watch_stop(*watch);
  // Neither waits for a pass or job still running on the pool.
  if (auto reminders = handle->state<Reminders>()) reminders_stop(*reminders);
  if (auto jobs = handle->state<BackgroundJobs>()) background_jobs_abort(*jobs);
  // The sync worker, then the Pop window's text, the Vault, a copied secret
  // and the store. Inline on the main thread: the clipboard is served from
  // this loop.
  backend.shutdown();
  // The key grabs and the tray icon belong to the loop: let go of them while
  // it still runs.
  handle->forget<HotkeyState>();
  handle->forget<platform::Tray>();
}

}  // namespace quillory::desktop
