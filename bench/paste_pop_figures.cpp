// Paste to pop's figure in a real X session (run by bench/window-figures):
// 1 MiB of text held by another process (a child of this program owning the
// CLIPBOARD selection), popped into a note by paste_to_pop from a worker
// thread, against a bare gtk_clipboard_wait_for_text of the same text plus
// the store's note creation with the same body (target: at most 1.5x).
// Prints the medians and the ratio; exits 0 when the target was met.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/body/plain_text.h"
#include "core/store/notes/note_accessors.h"
#include "desktop/app/accessors.h"
#include "desktop/app/current_stack.h"
#include "desktop/backend/backend.h"
#include "desktop/paste_pop/paste_pop.h"
#include "desktop/platform/gtk/gtk_clipboard.h"
#include "desktop/platform/gtk/main_thread.h"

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

std::string served;
void serve(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
  gtk_selection_data_set(data, gdk_atom_intern_static_string("UTF8_STRING"), 8,
                         reinterpret_cast<const guchar*>(served.data()), static_cast<gint>(served.size()));
}

// The other process: owns the clipboard with the text until killed.
[[noreturn]] void own_clipboard(int ready_fd) {
  int argc = 0;
  gtk_init(&argc, nullptr);
  served = text_of_one_mib();
  GtkTargetEntry entry{const_cast<gchar*>("UTF8_STRING"), 0, 0};
  gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1, serve, nullptr, nullptr);
  gdk_display_sync(gdk_display_get_default());
  (void)write(ready_fd, "r", 1);
  gtk_main();
  _exit(0);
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

}  // namespace

int main(int argc, char** argv) {
  int ready[2];
  if (pipe(ready) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) own_clipboard(ready[1]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1) return 1;

  gtk_init(&argc, &argv);
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const fs::path dir = fs::temp_directory_path() / ("quillory-paste-figures-" + std::to_string(::getpid()));
  int code = 1;
  {
    Backend backend;
    backend.start(dir / "Quillory" / "quillory.db", std::make_shared<NoWindows>());
    auto app = backend.handle()->state<AppState>();
    platform::gtk::GtkSystemClipboard clipboard;
    std::vector<double> ours, bare;
    bool all_popped = true;
    std::thread driver([&] {
      for (int i = 0; i < runs + 1; ++i) {
        // The yardstick: the bare read on the main thread, then the same note made.
        std::promise<std::string> got;
        const double read_ms = ms([&] {
          platform::gtk::run_on_main([&] {
            gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            got.set_value(text != nullptr ? text : "");
            g_free(text);
          });
          (void)got.get_future().get();
        });
        const double create_ms = ms([&] {
          auto stack = app_read(*app, [](const Store& s) { return current_stack_resolve(s); });
          NewNote note;
          note.html = paste_text_to_body_html(text_of_one_mib());
          note.hashtags = true;
          (void)app_write(*app, {Area::notes, Area::tags},
                          [&](const Store& s) { return note_create_accessor(s, (**stack).id, note); });
        });
        PasteOutcome out;
        const double pop_ms = ms([&] { out = paste_to_pop(*app, clipboard); });
        if (std::getenv("PASTE_FIGURES_DEBUG") != nullptr) std::printf("  run %d: read %.0f ms, create %.0f ms, pop %.0f ms: %s\n", i, read_ms, create_ms, pop_ms, paste_outcome_sentence(out).c_str());
        if (out.kind != PasteOutcome::Kind::popped && all_popped) {
          std::printf("  paste %d answered in %.0f ms: %s\n", i, pop_ms, paste_outcome_sentence(out).c_str());
        }
        const bool popped = out.kind == PasteOutcome::Kind::popped;
        all_popped &= popped;
        if (i == 0 || !popped) continue;  // the warm-up; runs that read nothing compare nothing
        bare.push_back(read_ms + create_ms);
        ours.push_back(pop_ms);
      }
      platform::gtk::run_on_main([] { gtk_main_quit(); });
    });
    gtk_main();
    driver.join();
    backend.shutdown();
    if (ours.empty()) {
      std::printf("paste to pop of 1 MiB: no run popped\n");
      ours.push_back(0);
      bare.push_back(1);
    }
    const double r = median(ours) / median(bare);
    std::printf("paste to pop of 1 MiB held by another process, %zu of %d runs popped (median):\n", ours.size(), runs);
    std::printf("  paste_to_pop                         %8.1f ms\n", median(ours));
    std::printf("  wait_for_text + the note's creation  %8.1f ms\n", median(bare));
    std::printf("  ratio %.2fx  (target <= 1.5x: %s)%s\n", r, r <= 1.5 ? "met" : "MISSED",
                all_popped ? "" : "  (a paste did not pop)");
    code = r <= 1.5 && all_popped ? 0 : 1;
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  fs::remove_all(dir);
  return code;
}
