// quillory-test-shelf --root DIR
//
// A theme shelf for the browser tests: serves the files under DIR
// ("themes/index.json", "themes/files/...", "img/screens/...") over HTTPS on
// 127.0.0.1, with a certificate from an authority made when it starts. Prints
// "listening on https://127.0.0.1:PORT/ ca PEM" as its first line, where PEM
// is that authority's certificate for the test host's --theme-shelf-ca, and
// runs until SIGINT or SIGTERM. Never installed.
#include <signal.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "desktop/themes/testing/shelf_server.h"

int main(int argc, char** argv) try {
  if (argc != 3 || std::string_view(argv[1]) != "--root") {
    std::cerr << "usage: quillory-test-shelf --root DIR\n";
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  quillory::desktop::testing::TestCa ca;
  quillory::desktop::testing::ShelfServer shelf(ca);
  shelf.serve_folder(std::filesystem::path(argv[2]));
  std::cout << "listening on " << shelf.origin() << " ca " << ca.pem_path().string() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quillory-test-shelf: " << e.what() << "\n";
  return 1;
}
