// The bridge's round-trip figure in a real window: a page calls a command
// 1,000 times in a row through window.__QUILLORY_SHELL__ (the script-message
// bridge, the admission and an invoke handler answering "0.1.0" at once),
// times each call with performance.now() and reports the median, the 90th
// percentile and the mean over the whole run (the page's clock is coarsened
// to whole milliseconds, so the mean is the finer figure); the program
// prints them and ends.
// Run under a display: bench/window-figures runs it in its Xvfb session.
#include <glib.h>

#include <cstdio>
#include <string>

#include "core/json/value/json_value.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/scheme_origins.h"

namespace {

using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::PageFile;

const std::string kScript = R"JS(
const shell = window.__QUILLORY_SHELL__;
(async () => {
  for (let i = 0; i < 50; i++) await shell.invoke('app_version', {});
  const times = [];
  const start = performance.now();
  for (let i = 0; i < 1000; i++) {
    const t0 = performance.now();
    await shell.invoke('app_version', {});
    times.push(performance.now() - t0);
  }
  const mean = (performance.now() - start) / times.length;
  times.sort((a, b) => a - b);
  await shell.invoke('result', { median: times[500], p90: times[900], mean, calls: times.length });
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\">" + kScript +
                           "</script></head><body>round trip</body></html>";
  const std::string policy = "default-src 'self'; script-src 'self' " + quillory::platform::gtk::csp_script_hash(kScript);
  quillory::platform::gtk::GtkShell* shell_ptr = nullptr;
  int code = 1;

  quillory::platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.roundtrip";
  config.pages = [&](std::string_view) {
    return std::optional<PageFile>(PageFile{{page.begin(), page.end()}, "text/html", policy});
  };
  config.admission = [](std::string_view, std::string_view) { return quillory::platform::AdmissionVerdict{}; };
  config.invoke = [&](Invoke&& invoke) {
    if (invoke.command == "app_version") {
      invoke.reply(Answer::of_value("\"0.1.0\""));
      return true;
    }
    if (invoke.command == "result") {
      const auto r = nlohmann::json::parse(invoke.body);
      const double median = r["median"];
      std::printf(
          "bridge round trip in a real window, %d calls: median %.3f ms, p90 %.3f ms, mean %.3f ms  (target <= 2 ms: "
          "%s)\n",
          r["calls"].get<int>(), median, r["p90"].get<double>(), r["mean"].get<double>(), median <= 2.0 ? "met" : "MISSED");
      invoke.reply(Answer::of_value("null"));
      code = 0;
      shell_ptr->quit(0);
      return true;
    }
    return false;
  };
  config.on_ready = [](quillory::platform::gtk::GtkShell& shell, std::vector<std::string>) {
    quillory::platform::gtk::WindowSettings settings;
    settings.label = "main";
    settings.title = "round trip";
    if (!shell.create_window(settings) || !shell.present_window("main")) shell.quit(1);
  };
  quillory::platform::gtk::GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int status = shell.run(argc, argv);
  return status != 0 ? status : code;
}
