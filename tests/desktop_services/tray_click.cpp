// Chooses one entry of a program's tray menu as a desktop's tray would, for
// the shell scripts that run the real program:
//   quillory-tray-click LABEL TRIGGER-FILE
// owns the session's StatusNotifierWatcher (printing "ready" once it does),
// waits for the first tray item to register, then for TRIGGER-FILE to
// appear, and clicks the menu entry labelled LABEL over dbusmenu. It prints
// "clicked" and ends with 0, or says what was missing and ends with 1.
// Started before the program, so the program finds the watcher at start.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/desktop_services/session_services.h"

namespace {

template <typename F>
bool wait_for(F done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LABEL TRIGGER-FILE\n", argv[0]);
    return 2;
  }
  const std::string label = argv[1];
  const std::filesystem::path trigger = argv[2];
  quillory::check::SessionServices services;
  if (!wait_for([&] { return services.ready(); }, std::chrono::seconds(20))) {
    std::fprintf(stderr, "tray-click: the watcher's name was not owned\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (!wait_for([&] { return services.item().has_value(); }, std::chrono::seconds(240))) {
    std::fprintf(stderr, "tray-click: no tray item registered\n");
    return 1;
  }
  if (!wait_for([&] { return std::filesystem::exists(trigger); }, std::chrono::seconds(240))) {
    std::fprintf(stderr, "tray-click: the trigger file did not appear\n");
    return 1;
  }
  int id = -1;
  wait_for(
      [&] {
        auto menu = services.menu();
        if (!menu) return false;
        for (const auto& e : *menu) {
          if (e.label == label && e.enabled) id = e.id;
        }
        return id >= 0;
      },
      std::chrono::seconds(10));
  if (id < 0) {
    std::fprintf(stderr, "tray-click: the menu has no entry \"%s\"\n", label.c_str());
    return 1;
  }
  // An entry that ends the program may take the program away before it
  // answers; the script checks what the program did.
  std::printf(services.click(id) ? "clicked\n" : "clicked, no answer\n");
  std::fflush(stdout);
  return 0;
}
