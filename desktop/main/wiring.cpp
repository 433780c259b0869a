/*
 * Puts together the parts that the start and the set-up hook ask for: the description with its
 * page source, the log file, the global shortcuts and the paste work. Where the system lacks
 * something, the code carries on with less: no state folder means no log file, and no X11 grabs
 * means shortcuts that refuse.
 */
#include "desktop/main/wiring.h"

#include <cstdlib>

#include "desktop/app_context/page_assets.h"
#include "desktop/app_context/page_server.h"
#include "desktop/logging/log.h"
#include "desktop/paste_pop/paste_pop.h"
#include "desktop/platform/gtk/x11_shortcuts.h"

namespace quillory::desktop {

namespace {

// The local state folder: $XDG_STATE_HOME, else ~/.local/state.
std::optional<std::filesystem::path> state_folder() {
  // A relative or empty value is passed over, not resolved against the working folder:
  // XDG_STATE_HOME=state with HOME=/home/u gives /home/u/.local/state.
  if (const char* s = std::getenv("XDG_STATE_HOME"); s != nullptr && s[0] == '/') return std::filesystem::path(s);
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    return std::filesystem::path(h) / ".local" / "state";
  }
  return std::nullopt;
}

// Lets callers hold a usable object instead of testing for null. The handler can be dropped
// because no grab succeeds, so there is no key press to report.
class NoShortcuts final : public platform::GlobalShortcuts {
 public:
  void set_handler(Pressed) override {}
  std::expected<void, std::string> grab(const platform::KeyChord&, int) override {
    return std::unexpected(std::string("this display offers no global shortcuts"));
  }
  std::expected<void, std::string> release(const platform::KeyChord&) override {
    return std::unexpected(std::string("this display offers no global shortcuts"));
  }
};

}  // namespace

std::shared_ptr<platform::GlobalShortcuts> system_shortcuts() {
  if (auto x11 = platform::gtk::x11_shortcuts_new()) return x11;
  return std::make_shared<NoShortcuts>();
}

PasteToPopWork paste_to_pop_work() {
  return {[](AppHandle& handle, AppState& app) -> std::optional<std::string> {
    // Looked up at each run, not captured, so the work can be made before a clipboard reader is
    // registered; without one it ends with no sentence.
    auto clipboard = handle.state<platform::ClipboardReader>();
    if (!clipboard) return std::nullopt;
    return paste_outcome_sentence(paste_to_pop(app, *clipboard));
  }};
}

ProgramDescription build_program_description() {
  const app_context::EmbeddedAssets& page = page_assets::embedded_page();
  ProgramDescription d{app_context::build_app_description(page), {}};
  // The shell maps the policy's scheme origins to its own when it serves.
  d.pages = app_context::page_source(page, d.app.csp);
  return d;
}

void log_warning(std::string_view target, std::string_view message) { log_warn(target, message); }

void logging_start(const app_context::AppDescription& description) {
  const auto folder = state_folder();
  if (!folder) return;
  const auto file = *folder / description.identifier / "logs" / (description.product_name + ".log");
  if (!log_init(file)) {
    log_warning("quillory_desktop_lib", "the log file could not be opened, so problems are not kept: " + file.string());
  }
}

}  // namespace quillory::desktop
