// The PDF step with the real printer: the GTK shell's hidden-window printer
// prints a rich export document under Xvfb. Checks:
//   the PDF starts "%PDF-", pdftotext finds the notes' words in order and
//   pdftoppm renders page 1 with dark pixels on it;
//   a second render while one runs is refused with pdf_busy;
//   a render that runs past its (test-sized) limit fails with pdf_failed and
//   leaves no pending document, no window and no print folder behind.
// Exits 0 when every check passed.
#include <gtk/gtk.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "desktop/platform/gtk/gtk_pdf_printer.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/rich_pdf/rich_pdf.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

SecretBytes bytes_of(const std::string& text) {
  return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string document() {
  std::string html =
      "<!doctype html><html><head><meta charset=\"UTF-8\"><title>Check</title><style>body{font:16px sans-serif}"
      "</style></head><body><h1>Check</h1>";
  for (const char* word : {"Alpha", "Bravo", "Charlie"}) {
    html += "<article class=\"paper-0\"><p>Note " + std::string(word) + "</p></article>";
  }
  return html + "</body></html>";
}

using RenderResult = std::expected<SecretBytes, CommandError>;

std::future<RenderResult> start(Runtime& rt, const std::shared_ptr<RichPdfState>& state, const std::string& html) {
  auto promise = std::make_shared<std::promise<RenderResult>>();
  auto future = promise->get_future();
  asio::co_spawn(rt.io(), [&rt, state, html, promise]() -> asio::awaitable<void> {
    auto render = rich_pdf_render(rt, state, bytes_of(html), false);
    promise->set_value(co_await std::move(render));
  }, asio::detached);
  return future;
}

bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The offscreen windows the printer renders in.
int render_windows() {
  auto n = platform::gtk::on_loop<int>([]() -> platform::ShellResult<int> {
    int count = 0;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) count += GTK_IS_OFFSCREEN_WINDOW(l->data) ? 1 : 0;
    g_list_free(tops);
    return count;
  });
  return n ? *n : -1;
}

std::size_t print_folders() {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    if (e.path().filename().string().starts_with("quillory-pdf-")) ++n;
  }
  return n;
}

void checks(Runtime& rt, const std::shared_ptr<RichPdfState>& state) {
  const std::size_t folders_before = print_folders();
  auto first = start(rt, state, document());
  // The second starts once the first holds the permit.
  eventually([&] { return state->busy.load(); });
  auto second = start(rt, state, document());
  auto busy = second.get();
  check(!busy && busy.error().code == "pdf_busy", "a second render while one runs answers pdf_busy");

  auto pdf = first.get();
  check(pdf.has_value(), "the render answers a PDF");
  if (pdf) {
    check(pdf->view().starts_with("%PDF-"), "the PDF starts with %PDF-");
    const fs::path file = fs::temp_directory_path() / "rich-pdf-check.pdf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf->data()),
                                                static_cast<std::streamsize>(pdf->size()));
    const std::string text = run("pdftotext '" + file.string() + "' -");
    const auto a = text.find("Alpha"), b = text.find("Bravo"), c = text.find("Charlie");
    check(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c,
          "pdftotext finds the notes' words in order");
    const std::string page = run("pdftoppm -gray -r 20 -f 1 -l 1 '" + file.string() + "'");
    // A PGM: "P5\n<w> <h>\n255\n" and the pixels; text makes some of them dark.
    std::size_t dark = 0;
    std::size_t header_end = 0;
    for (int lines = 0; header_end < page.size() && lines < 3; ++header_end) {
      if (page[header_end] == '\n') ++lines;
    }
    for (std::size_t i = header_end; i < page.size(); ++i) dark += static_cast<unsigned char>(page[i]) < 128;
    check(page.starts_with("P5") && dark > 0, "pdftoppm renders page 1 with ink on it");
    fs::remove(file);
  }

  state->limit = std::chrono::milliseconds(1);
  auto late = start(rt, state, document()).get();
  check(!late && late.error().code == "pdf_failed", "a render past its limit answers pdf_failed");
  // The render's window is closed on the window loop after the answer;
  // once it has gone, so has its print and the print's folder.
  check(eventually([] { return render_windows() == 0; }), "no render window is left");
  {
    std::lock_guard lock(state->pending_mutex);
    check(state->pending.empty(), "no document waits after the limit");
  }
  check(!state->busy.load(), "the permit is free again");
  check(print_folders() == folders_before, "no print folder is left behind");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Runtime rt{2, 2};
  AppHandle handle(rt);
  rich_pdf_manage(handle, [](platform::PdfServe serve) {
    return std::make_shared<platform::gtk::GtkPdfPrinter>(std::move(serve));
  });
  const auto state = handle.state<RichPdfState>();
  std::thread driver([&] {
    checks(rt, state);
    g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  });
  gtk_main();
  driver.join();
  rt.stop();
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
