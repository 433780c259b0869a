#include "desktop/main/setup.h"

#include "desktop/editor_menu/editor_menu.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/launch/launch.h"
#include "desktop/pop/pop_state.h"
#include "desktop/platform/gtk/gtk_clipboard.h"
#include "desktop/platform/gtk/gtk_context_menus.h"
#include "desktop/pop/window_events.h"
#include "desktop/windows/window_state_file.h"

namespace quillory::desktop {

namespace {

// The shell outlives the back end's use of it: the exit steps stop the back
// end before the shell goes.
template <class T>
std::shared_ptr<T> unowned(T& value) {
  return std::shared_ptr<T>(&value, [](T*) {});
}

}  // namespace

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, Backend& backend,
                const std::vector<std::string>& args) {
  state.paths = process_data_paths();
  backend.start(state.paths ? std::optional(state.paths->db_path) : std::nullopt,
                unowned<platform::EventTarget>(shell));
  const auto& handle = backend.handle();
  handle->manage(unowned<platform::WindowShell>(shell));
  desktop_states_register(*handle, window_state_path(state.app_id));
  auto clipboard = std::make_shared<platform::gtk::GtkSystemClipboard>();
  handle->manage<platform::ClipboardReader>(clipboard);
  backend.set_shell_services(clipboard, std::make_shared<platform::gtk::GtkContextMenus>(
                                            [&shell](std::string_view label) { return shell.native_window(label); }));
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
  launch_first(handle, args);
}

void second_launch(Backend& backend, std::vector<std::string> args, std::optional<std::string> cwd) {
  launch_second(backend.handle(), std::move(args), std::move(cwd));
}

void exit_steps(Backend& backend) {
  if (auto pop = backend.handle()->state<PopState>()) pop_capture_clear(*pop);
  // Inline on the main thread: the clipboard is served from this loop.
  backend.clear_clipboard_at_exit();
  backend.shutdown();
}

}  // namespace quillory::desktop
