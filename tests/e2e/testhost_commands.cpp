#include "core/json/value/json_value.h"
#include "tests/e2e/testhost_commands.h"

#include <fstream>
#include <sstream>

#include "desktop/accounts/oauth_providers.h"
#include "desktop/app_context/random_text.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/login_item/login_item.h"
#include "desktop/platform/headless/headless_file_handover.h"
#include "desktop/platform/headless/headless_pdf_printer.h"
#include "desktop/platform/headless/headless_shortcuts.h"
#include "desktop/platform/headless/headless_windows.h"
#include "desktop/pop/pop_window.h"
#include "desktop/rich_pdf/rich_pdf.h"

namespace quillory::testhost {

void start_backend(desktop::Backend& backend, const std::filesystem::path& data_dir,
                   std::shared_ptr<platform::EventTarget> events, std::shared_ptr<platform::Dialogs> dialogs,
                   std::shared_ptr<platform::Opener> opener, std::optional<desktop::SyncSetup> sync,
                   desktop::MachineIdentity identity) {
  backend.start(data_dir / "quillory.db", std::move(events), {}, std::move(identity), std::move(sync));
  backend.set_shell_services(nullptr, nullptr, std::move(dialogs));
  // A general settings save registers the shortcuts and follows launch at
  // login: here they go to an in-process stand-in and an autostart folder
  // inside the data folder, so a test never touches the machine's own.
  const auto& handle = backend.handle();
  desktop::rich_pdf_manage(*handle, [](platform::PdfServe serve) {
    return std::make_shared<platform::HeadlessPdfPrinter>(std::move(serve));
  });
  handle->manage<platform::Opener>(std::move(opener));
  // Showing a saved file or opening a folder is recorded, never started.
  handle->manage<platform::FileHandover>(std::make_shared<platform::HeadlessFileHandover>());
  // The Pop window's state, so the page under the "pop" label pops and hands over as the shell's would.
  desktop::pop_register(*handle);
  desktop::hotkeys_manage(handle, std::make_shared<platform::HeadlessShortcuts>());
  handle->manage(std::make_shared<desktop::LoginItemState>(
      desktop::login_item_new(false, data_dir / "quillory"), false, data_dir / "autostart"));
}

void show_main_window(desktop::Backend& backend) {
  auto windows = std::make_shared<platform::HeadlessWindows>();
  (void)windows->create(platform::WindowLook{.label = "main"});
  (void)windows->show("main");
  backend.handle()->manage<platform::WindowShell>(std::move(windows));
}

std::optional<std::pair<desktop::SyncSetup, desktop::MachineIdentity>> drives_setup(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto services = desktop::services_from_json(text.str(), true);
  const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!services || !doc.is_object()) return std::nullopt;
  desktop::MachineIdentity identity;
  if (doc.contains("pcName") && doc["pcName"].is_string()) identity.computer_name = doc["pcName"].get<std::string>();
  identity.tag = app_context::random_hex(16).value_or("testhost");
  auto accounts = std::make_shared<desktop::Accounts>(desktop::oauth_providers(*services),
                                                      std::make_shared<desktop::testing::MemoryCredentials>());
  return std::pair{desktop::SyncSetup{std::move(accounts), desktop::drive_factory_settings(*services)},
                   std::move(identity)};
}

}  // namespace quillory::testhost
