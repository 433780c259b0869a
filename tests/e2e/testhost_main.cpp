// quillory-testhost --data-dir DIR [--port N] [--token T]
//
// Serves the embedded page and the back end to a browser on 127.0.0.1 for the
// end-to-end tests; never installed. Prints
// "listening on http://127.0.0.1:PORT token TOKEN" as its first line and runs
// until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "desktop/app/attachment_scheme.h"
#include "desktop/app_context/app_description.h"
#include "desktop/app_context/page_assets.h"
#include "desktop/app_context/random_text.h"
#include "tests/e2e/host/http_server.h"
#include "tests/e2e/host/init_script.h"
#include "tests/e2e/host/test_host.h"
#include "tests/e2e/testhost_commands.h"
#include "tests/e2e/testhost_drive_key.h"
#include "tests/e2e/testhost_hello.h"

namespace {

constexpr std::size_t kMaxBody = 32 * 1024 * 1024;  // a picture of the largest size, with room
constexpr unsigned kThreads = 4;

struct Options {
  std::filesystem::path data_dir;
  std::uint16_t port = 0;
  std::string token;
};

int usage() {
  std::cerr << "usage: quillory-testhost --data-dir DIR [--port N] [--token T]\n";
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
    } else {
      return usage();
    }
  }
  if (opts.data_dir.empty()) return usage();
  if (opts.token.empty()) opts.token = app_context::random_hex(16).value_or("");
  if (!testhost::token_text_ok(opts.token)) {
    std::cerr << "quillory-testhost: a token is 1 to 128 letters, digits, - or _\n";
    return 2;
  }
  std::filesystem::create_directories(opts.data_dir);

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
      .data_dir = opts.data_dir,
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
      .dialogs = dialogs,
      .opener = opener,
  });
  // The host outlives the back end's events: they stop before it goes.
  testhost::start_backend(backend, opts.data_dir,
                          std::shared_ptr<platform::EventTarget>(&host->events(), [](platform::EventTarget*) {}),
                          dialogs, opener);
  hello = testhost::hello_use_fake(backend);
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
