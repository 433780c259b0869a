// quillory-testhost --data-dir DIR [--port N] [--token T] [--claude-socket DIR]
//                   [--theme-shelf-origin URL [--theme-shelf-ca PEM]] [--drives FILE]
//
// With a shelf origin, the shelf commands reach that https origin, trusting
// the authorities in the PEM file (none: the system store), as the program
// reaches its own; without one they answer as a shell without a shelf.
//
// Serves the embedded page and the back end to a browser on 127.0.0.1 for the
// end-to-end tests; never installed. Prints
// "listening on http://127.0.0.1:PORT token TOKEN" as its first line and runs
// until SIGINT or SIGTERM. With --claude-socket, Claude's socket is made in
// that folder (as the runtime folder) and the main window counts as shown, so
// a test client can ask the page for its selection. --drives points the drive clients and sign-ins at
// the servers a services.json names (quillory-fake-drives prints one) and
// starts the sync worker.
#include <signal.h>
#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "desktop/app/attachment_scheme.h"
#include "desktop/app/theme_scheme.h"
#include "desktop/app_context/app_description.h"
#include "desktop/app_context/page_assets.h"
#include "desktop/app_context/random_text.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/themes/theme_shelf_state.h"
#include "tests/e2e/host/http_server.h"
#include "tests/e2e/host/init_script.h"
#include "tests/e2e/host/test_host.h"
#include "tests/e2e/testhost_commands.h"
#include "tests/e2e/testhost_drive_key.h"
#include "tests/e2e/testhost_hello.h"

// fontconfig keeps its process-wide configuration (read for installed_fonts)
// until the process ends, as the window's text rendering needs it there; the
// leak checker is told so rather than the host tearing it down.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

constexpr std::size_t kMaxBody = 32 * 1024 * 1024;  // a picture of the largest size, with room
constexpr unsigned kThreads = 4;

struct Options {
  std::filesystem::path data_dir;
  std::uint16_t port = 0;
  std::string token;
  std::filesystem::path claude_socket_dir;
  std::string shelf_origin;
  std::optional<std::filesystem::path> shelf_ca;
  std::filesystem::path drives;
};

int usage() {
  std::cerr << "usage: quillory-testhost --data-dir DIR [--port N] [--token T] [--claude-socket DIR]"
               " [--theme-shelf-origin URL [--theme-shelf-ca PEM]] [--drives FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace quillory;
  Options opts;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string_view value = argv[++i];
    if (arg == "--data-dir") {
      opts.data_dir = value;
    } else if (arg == "--port") {
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), opts.port);
      if (ec != std::errc() || p != value.data() + value.size()) return usage();
    } else if (arg == "--token") {
      opts.token = value;
    } else if (arg == "--claude-socket") {
      opts.claude_socket_dir = value;
    } else if (arg == "--theme-shelf-origin") {
      opts.shelf_origin = value;
    } else if (arg == "--theme-shelf-ca") {
      opts.shelf_ca = std::filesystem::path(value);
    } else if (arg == "--drives") {
      opts.drives = value;
    } else {
      return usage();
    }
  }
  if (opts.data_dir.empty() || (opts.shelf_ca && opts.shelf_origin.empty())) return usage();
  if (opts.token.empty()) opts.token = app_context::random_hex(16).value_or("");
  if (!testhost::token_text_ok(opts.token)) {
    std::cerr << "quillory-testhost: a token is 1 to 128 letters, digits, - or _\n";
    return 2;
  }
  std::filesystem::create_directories(opts.data_dir);
  // Read when the back end starts its socket; set before any thread runs.
  if (!opts.claude_socket_dir.empty()) setenv("XDG_RUNTIME_DIR", opts.claude_socket_dir.c_str(), 1);
  std::optional<std::pair<desktop::SyncSetup, desktop::MachineIdentity>> drives;
  if (!opts.drives.empty()) {
    drives = testhost::drives_setup(opts.drives);
    if (!drives) {
      std::cerr << "quillory-testhost: the drives file does not read\n";
      return 2;
    }
  }

  // Signals are taken by this thread alone, so the server threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const auto& page = page_assets::embedded_page();
  const app_context::AppDescription description = app_context::build_app_description(page);
  desktop::Backend backend;
  // Scripted dialogs and a recording opener, driven through the host's control routes.
  auto dialogs = std::make_shared<platform::HeadlessDialogs>();
  auto opener = std::make_shared<platform::HeadlessOpener>();
  std::unique_ptr<testhost::TestHost> host;
  std::shared_ptr<testhost::FakeHelloVerifier> hello;
  testhost::HttpServer server(opts.port, kMaxBody, [&host, &backend, &opts, &hello](testhost::HttpRequest request,
                                                                                   testhost::Responder responder) {
    if (request.path() == testhost::kDriveKeyRoute) {
      return responder.send(testhost::drive_key_control(backend, opts.token, request));
    }
    if (request.path() == testhost::kHelloRoute) {
      return responder.send(testhost::hello_control(*hello, opts.token, request));
    }
    host->handle(std::move(request), responder);
  });
  std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  host = std::make_unique<testhost::TestHost>(testhost::TestHostConfig{
      .token = opts.token,
      .origin = origin,
      .page = &page,
      .authority = &description.authority,
      .policy = description.csp,
      .invoke = backend.invoke_handler(),
      .attachment = [&backend](const platform::SchemeRequest& request) {
        const auto app = backend.app();
        return desktop::attachment_scheme_answer(app.get(), request);
      },
      .theme = [&backend, origin](const platform::SchemeRequest& request) {
        const std::string_view page_origins[] = {origin};
        const auto app = backend.app();
        return desktop::theme_scheme_answer(app.get(), request, page_origins);
      },
      .dialogs = dialogs,
      .opener = opener,
  });
  // The host outlives the back end's events: they stop before it goes.
  testhost::start_backend(backend, opts.data_dir,
                          std::shared_ptr<platform::EventTarget>(&host->events(), [](platform::EventTarget*) {}),
                          dialogs, opener, drives ? std::optional(std::move(drives->first)) : std::nullopt,
                          drives ? std::move(drives->second) : desktop::MachineIdentity{});
  hello = testhost::hello_use_fake(backend);
  if (!opts.claude_socket_dir.empty()) testhost::show_main_window(backend);
  // The theme import and edit sessions, held between a command and the next as the program holds them.
  backend.handle()->manage(std::make_shared<desktop::ThemeImports>());
  backend.handle()->manage(std::make_shared<desktop::ThemeEdits>());
  if (!opts.shelf_origin.empty()) backend.handle()->manage(desktop::theme_shelf_new(opts.shelf_origin, opts.shelf_ca));
  std::cout << "listening on " << origin << " token " << opts.token << std::endl;

  server.start(kThreads);
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  backend.shutdown();
  host.reset();  // its event streams hold connections of the server
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quillory-testhost: " << e.what() << "\n";
  return 1;
}
