// Paste to pop's figure in a real X session (run by bench/window-figures):
// 1 MiB of text held by another process (the clipboard-peer helper of the
// real-X checks, owning the CLIPBOARD selection), popped into a note by
// paste_to_pop from a worker thread, against a bare
// gtk_clipboard_wait_for_text of the same text plus the store's note creation
// with the same body (target: at most 1.5x). Timing starts only once the
// helper owns the selection and one untimed read got the whole text.
// Prints the medians and the ratio; exits 0 when the target was met and every
// paste popped.
// usage: paste-pop-figures CLIPBOARD-PEER [RUNS]
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/body/plain_text.h"
#include "core/notes/note_accessors.h"
#include "desktop/app/accessors.h"
#include "desktop/app/current_stack.h"
#include "desktop/backend/backend.h"
#include "desktop/paste_pop/paste_pop.h"
#include "desktop/platform/gtk/gtk_clipboard.h"
#include "desktop/platform/gtk/main_thread.h"
#include "tests/smoke/peer_process.h"

// Last: Xlib's macros clash with names above.
#include <gdk/gdkx.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;

namespace {

// Ordinary text in lines filling 1 MiB of the clipboard's UTF-16 storage
// (two bytes per character, with the terminator).
std::string text_of_one_mib() {
  std::string t;
  while (t.size() < 524'000) t += "the quick brown fox jumps over the lazy dog, again and again\n";
  t.resize(524'000);
  return t;
}

class NoWindows final : public platform::EventTarget {
 public:
  void emit(std::string_view, std::string) override {}
  void emit_to(std::string_view, std::string_view, std::string) override {}
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double ms(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The bare read, on the main thread as GTK wants it; the text read.
std::string wait_for_text() {
  std::promise<std::string> got;
  auto answer = got.get_future();
  platform::gtk::run_on_main([&] {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    got.set_value(text != nullptr ? text : "");
    g_free(text);
  });
  return answer.get();
}

// The X window owning CLIPBOARD now (None when nobody does).
unsigned long clipboard_owner() {
  std::promise<unsigned long> owner;
  auto answer = owner.get_future();
  platform::gtk::run_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    owner.set_value(XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                                       gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD")));
  });
  return answer.get();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: paste-pop-figures CLIPBOARD-PEER [RUNS]\n");
    return 2;
  }
  const std::string peer_program = argv[1];
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;
  gtk_init(&argc, &argv);
  const fs::path dir = fs::temp_directory_path() / ("quillory-paste-figures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string text = text_of_one_mib();
  std::ofstream(dir / "one-mib.txt", std::ios::binary) << text;
  int code = 1;
  {
    // The owner announces "ready" once it holds the selection.
    smoke::PeerProcess peer(peer_program, {"text", (dir / "one-mib.txt").string()});
    if (peer.line() != "ready\n") {
      std::printf("paste to pop of 1 MiB: the clipboard helper did not take the clipboard\n");
      fs::remove_all(dir);
      return 1;
    }
    Backend backend;
    backend.start(dir / "Quillory" / "quillory.db", std::make_shared<NoWindows>());
    auto app = backend.handle()->state<AppState>();
    platform::gtk::GtkSystemClipboard clipboard;
    std::vector<double> ours, bare;
    int popped_runs = 0;
    bool owned = false;
    std::thread driver([&] {
      // Held by another program and served whole before anything is timed.
      const auto owner = clipboard_owner();
      owned = owner != 0 && wait_for_text() == text;
      for (int i = 0; owned && i < runs + 1; ++i) {
        // The yardstick: the bare read on the main thread, then the same note made.
        std::string got;
        const double read_ms = ms([&] { got = wait_for_text(); });
        const double create_ms = ms([&] {
          auto stack = app_read(*app, [](const Store& s) { return current_stack_resolve(s); });
          NewNote note;
          note.html = paste_text_to_body_html(got);
          note.hashtags = true;
          (void)app_write(*app, {Area::notes, Area::tags},
                          [&](const Store& s) { return note_create_accessor(s, (**stack).id, note); });
        });
        PasteOutcome out;
        const double pop_ms = ms([&] { out = paste_to_pop(*app, clipboard); });
        const bool popped = out.kind == PasteOutcome::Kind::popped;
        if (!popped || got != text) {
          std::printf("  run %d: the bare read got %zu bytes, the paste answered in %.0f ms: %s (owner %s)\n", i,
                      got.size(), pop_ms, paste_outcome_sentence(out).c_str(),
                      clipboard_owner() == owner ? "unchanged" : "changed");
        }
        if (i == 0) continue;  // the warm-up
        popped_runs += popped ? 1 : 0;
        bare.push_back(read_ms + create_ms);
        ours.push_back(pop_ms);
      }
      platform::gtk::run_on_main([] { gtk_main_quit(); });
    });
    gtk_main();
    driver.join();
    backend.shutdown();
    if (!owned) {
      std::printf("paste to pop of 1 MiB: the helper's clipboard could not be read whole\n");
    } else {
      const double r = median(ours) / median(bare);
      std::printf("paste to pop of 1 MiB held by another process, %d of %d runs popped (median):\n", popped_runs, runs);
      std::printf("  paste_to_pop                         %8.1f ms\n", median(ours));
      std::printf("  wait_for_text + the note's creation  %8.1f ms\n", median(bare));
      std::printf("  ratio %.2fx  (target <= 1.5x: %s)%s\n", r, r <= 1.5 ? "met" : "MISSED",
                  popped_runs == runs ? "" : "  (a paste did not pop)");
      code = r <= 1.5 && popped_runs == runs ? 0 : 1;
    }
  }
  fs::remove_all(dir);
  return code;
}
