// The PDF export's figure, run under Xvfb (scripts/run-benchmarks): the
// rich export's PDF step (the hidden window on its own context, the richpdf
// scheme, the print into a private folder, the read back) against a bare
// WebKitGTK program path: one offscreen web view loading the same HTML file
// and printing it to PDF. The document is a 200-note stack's HTML export.
// Interleaved, best of 5; prints both times and the ratio line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "desktop/platform/gtk/file_printer.h"
#include "desktop/platform/gtk/gtk_pdf_printer.h"
#include "desktop/rich_pdf/rich_pdf.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using Clock = std::chrono::steady_clock;

namespace {

// The same string feeds both sides: it is handed over in memory to the export and written to a
// file for the bare print. The articles alternate between paper-0 and paper-1, and only paper-1
// has a style rule.
std::string document() {
  std::string html =
      "<!doctype html><html><head><meta charset=\"UTF-8\"><title>Bench</title><style>body{font:16px/1.5 "
      "system-ui;margin:2rem}article{padding:1.25rem;margin:1rem 0;white-space:pre-wrap;break-inside:avoid;"
      "border-radius:8px}.paper-1{background:#fff0a6}</style></head><body><h1>Bench</h1>";
  for (int n = 0; n < 200; ++n) {
    html += "<article class=\"paper-" + std::to_string(n % 2) + "\"><h2>Note " + std::to_string(n) +
            "</h2><p>Met with the <strong>design</strong> team about the <em>new</em> layout; see <a rel=\"noopener "
            "noreferrer\" href=\"https://example.com/\">the board</a>.</p><ul><li><p>Send the draft</p></li><li><p>"
            "Book the room</p></li></ul><table><tbody><tr><th>Site</th><th>Owner</th></tr><tr><td>North</td><td>Ana"
            "</td></tr></tbody></table></article>";
  }
  return html + "</body></html>";
}

// Shared between the driver thread and the main loop. The GTK fields are touched on the main loop
// only; `done` is what wakes the driver.
struct Bare {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string out;
  std::promise<void> done;
};

// One bare print of the file, on the main loop; waits from the driver thread.
double bare_print(const fs::path& html_file, const fs::path& pdf_file) {
  // The signal handlers get a plain pointer, so this reference has to last until `done` is set;
  // the wait at the end of the function sees to that.
  auto bare = std::make_shared<Bare>();
  bare->out = pdf_file.string();
  auto finished = bare->done.get_future();
  // The clock starts before the job is queued, so the time includes the main loop getting round to
  // it.
  const auto start = Clock::now();
  // GTK and WebKit must be used from the thread that runs the main loop, so the driver only queues
  // the job. The default priority puts it ahead of ordinary idle work.
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
    auto* b = static_cast<std::pair<std::shared_ptr<Bare>, std::string>*>(p);
    auto bare = b->first;
    bare->window = gtk_offscreen_window_new();
    bare->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(bare->window), GTK_WIDGET(bare->view));
    gtk_widget_show_all(bare->window);
    // Connected before the load starts, so no event is missed. The signal fires at several stages
    // of a load, and only the finished one starts the print.
    g_signal_connect(bare->view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent e, gpointer d) {
      if (e != WEBKIT_LOAD_FINISHED) return;
      auto* bare = static_cast<Bare*>(d);
      quillory::platform::gtk::find_file_printer([bare, view](std::optional<std::string> printer) {
        GtkPrintSettings* s = gtk_print_settings_new();
        gtk_print_settings_set_printer(s, printer.value_or("").c_str());
        gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(bare->out.c_str(), nullptr, nullptr);
        gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        WebKitPrintOperation* op = webkit_print_operation_new(view);
        webkit_print_operation_set_print_settings(op, s);
        // The print operation holds its own reference to the settings, so this one can be
        // released.
        g_object_unref(s);
        // The operation must live until it reports the end, so its reference is given up in this
        // handler and not after the print call.
        g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer d) {
          auto* bare = static_cast<Bare*>(d);
          gtk_widget_destroy(bare->window);
          g_object_unref(op);
          // This comes last: once the promise is set, the driver may return and let go of the
          // struct, so nothing after it may touch `bare`.
          bare->done.set_value();
        }), bare);
        webkit_print_operation_print(op);
      });
    }), bare.get());
    gchar* file_uri = g_filename_to_uri(b->second.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(bare->view, file_uri);
    g_free(file_uri);
    delete b;
    return G_SOURCE_REMOVE;
  }, new std::pair<std::shared_ptr<Bare>, std::string>(bare, html_file.string()), nullptr);
  // Called on the main loop's own thread this would wait forever, because the queued job could
  // never run.
  finished.wait();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times one export from spawning the coroutine to its result, including the making of the secret
// buffer from `html`. The coroutine refers to locals of this function, which stay in place because
// get() blocks until it has set the result.
double ours(Runtime& rt, const std::shared_ptr<RichPdfState>& state, const std::string& html, bool& ok) {
  std::promise<bool> done;
  auto finished = done.get_future();
  const auto start = Clock::now();
  asio::co_spawn(rt.io(), [&]() -> asio::awaitable<void> {
    auto render = rich_pdf_render(rt, state, SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(html.data()),
                                                                   html.size())), false);
    auto r = co_await std::move(render);
    done.set_value(r.has_value());
  }, asio::detached);
  ok = finished.get();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Runtime rt{2, 2};
  AppHandle handle(rt);
  // The state fetched below is registered here, so this call has to come first.
  rich_pdf_manage(handle, [](platform::PdfServe serve) {
    return std::make_shared<platform::gtk::GtkPdfPrinter>(std::move(serve));
  });
  const auto state = handle.state<RichPdfState>();
  const std::string html = document();
  // The process id in the name keeps two runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("rich-pdf-figures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the driver loads it.
  std::ofstream(dir / "doc.html") << html;
  int status = 0;
  // The measuring needs a thread of its own, because bare_print blocks while the main thread has
  // to be inside gtk_main to serve it.
  std::thread driver([&] {
    bool ok = true;
    ours(rt, state, html, ok);  // warm-up: the first web process start
    // The bare path gets an untimed first run too, so neither side's best time carries a first
    // start.
    bare_print(dir / "doc.html", dir / "bare.pdf");
    double best_ours = 1e300, best_bare = 1e300;
    for (int i = 0; i < 5; ++i) {
      best_ours = std::min(best_ours, ours(rt, state, html, ok));
      best_bare = std::min(best_bare, bare_print(dir / "doc.html", dir / "bare.pdf"));
    }
    if (!ok) status = 1;
    // Compares the two best times: 250 ms against 200 ms gives 1.25x, which meets the target.
    const double ratio = best_ours / best_bare;
    std::printf("PDF of a 200-note stack (%zu KB of HTML): ours %.0f ms, bare WebKitGTK print %.0f ms\n",
                html.size() / 1024, best_ours, best_bare);
    std::printf("%-52s %7.2fx  (target <= 1.3x: %s)\n", "PDF export vs bare WebKitGTK print", ratio,
                ratio <= 1.3 ? "met" : "MISSED");
    // The quit is queued so that it runs on the main loop's thread; it makes gtk_main return in
    // main.
    g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  });
  gtk_main();
  // The driver uses the folder and the runtime, so it is joined before either is taken down.
  driver.join();
  fs::remove_all(dir);
  rt.stop();
  return status;
}
