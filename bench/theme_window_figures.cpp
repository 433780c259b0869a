// The built-in themes' speed figures in the real program's WebKitGTK window:
// the program as users run it (its back end, shell and main window), with one
// more same-origin script on its main page, bench/theme_figures_page.js,
// which seeds a stack of 1,000 notes through the real back end, opens it and
// measures each decorated theme against `basic` (see that file). This
// program prints the WebKitGTK version and every line the script reports,
// and ends when the script is done. QUILLORY_THEME_FIGURES=a,b limits the
// built-in themes measured.
//
// Its data folder also holds `worst-passing`, basic's manifest with the
// worst sheet the theme contract still lets through and its pictures (made by
// tests/e2e/theme_worst.mjs, through node), which the script measures
// against the heaviest built-in theme; without node that figure is left out.
//
// It runs on a fresh data folder of its own (HOME and the XDG folders in a
// temporary folder, removed at the end), so it never touches a user's notes;
// scripts/run-benchmarks runs it under Xvfb and a private D-Bus session, so
// no running copy of the program takes its launch.
// Exits 0 when every figure was measured (a missed target is printed, not
// failed), 1 when the script reported a failure or never finished.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "bench/program_run.h"
#include "core/json/value/json_value.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/package/theme_manifest.h"
#include "desktop/main/run.h"
#include "desktop/platform/gtk/gtk_shell.h"

namespace fs = std::filesystem;
using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::ShellConfig;

namespace {

constexpr std::string_view kDriverPath = "theme-figures.js";
constexpr std::string_view kLineCommand = "figure_line";
constexpr std::string_view kDoneCommand = "figures_done";
// The whole run takes a few minutes; a page that never reports ends it here.
constexpr unsigned kGiveUpSeconds = 30 * 60;

// The worst sheet that passes the theme contract and its pictures, as the
// browser bench makes them: node writes them from tests/e2e/theme_worst.mjs.
bool write_worst_files(const fs::path& folder) {
  const fs::path module = fs::path(QUILLORY_THEME_FIGURES_PAGE).parent_path().parent_path() / "tests/e2e/theme_worst.mjs";
  // The paths go through the environment, so no quoting can break them.
  setenv("QUILLORY_THEME_WORST_MODULE", module.c_str(), 1);
  setenv("QUILLORY_THEME_WORST_FOLDER", folder.c_str(), 1);
  const int status = std::system(
      "node --input-type=module -e \"const { pathToFileURL } = await import('node:url'); "
      "const { writeWorstFiles } = await import(pathToFileURL(process.env.QUILLORY_THEME_WORST_MODULE)); "
      "writeWorstFiles(process.env.QUILLORY_THEME_WORST_FOLDER, 'worst-passing')\"");
  return status == 0 && fs::exists(folder / "theme.css");
}

// Installs `worst-passing` in the program's data folder (a theme folder it
// reads at start), worn from the first load. Answers whether it could.
bool install_worst(const fs::path& data_home) {
  auto basic = quillory::builtin_theme_package("basic");
  if (!basic) return false;
  quillory::ThemeManifest manifest = basic->manifest;
  manifest.id = "worst-passing";
  manifest.name = "Worst passing";
  const fs::path folder = data_home / "themes" / "worst-passing";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream json(folder / "theme.json", std::ios::binary);
  json << quillory::theme_manifest_write_json(manifest);
  json.close();
  return !ec && json.good() && write_worst_files(folder);
}

struct Run {
  GtkShell* shell = nullptr;
  bool done = false;
  int code = 1;
};

void adjust(ShellConfig& config, Run& run, const std::string& driver) {
  // The driver runs only in the main window.
  quillory::bench::serve_beside_page(config, kDriverPath, driver);
  quillory::bench::admit_on_main(config, {kLineCommand, kDoneCommand});
  config.invoke = [inner = std::move(config.invoke), &run](Invoke&& invoke) {
    if (invoke.command != kLineCommand && invoke.command != kDoneCommand) return inner(std::move(invoke));
    const auto body = nlohmann::json::parse(invoke.body, nullptr, false);
    const auto text = [&](const char* key) -> std::optional<std::string> {
      if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
      return body[key].get<std::string>();
    };
    invoke.reply(Answer::of_value("null"));
    if (invoke.command == kLineCommand) {
      if (const auto line = text("text")) {
        std::printf("%s\n", line->c_str());
        std::fflush(stdout);
      }
      return true;
    }
    run.done = true;
    run.code = 0;
    if (const auto failure = text("failure")) {
      std::fprintf(stderr, "theme figures: the page failed: %s\n", failure->c_str());
      run.code = 1;
    }
    if (run.shell != nullptr) run.shell->quit(run.code);
    return true;
  };
  config.on_ready = [inner = std::move(config.on_ready), &run](GtkShell& shell, std::vector<std::string> args) {
    run.shell = &shell;
    g_timeout_add_seconds(
        kGiveUpSeconds,
        [](gpointer data) -> gboolean {
          auto* r = static_cast<Run*>(data);
          std::fprintf(stderr, "theme figures: the page reported nothing to the end within %u s\n", kGiveUpSeconds);
          r->shell->quit(1);
          return G_SOURCE_REMOVE;
        },
        &run);
    inner(shell, std::move(args));
  };
}

}  // namespace

int main(int, char** argv) {
  auto driver = quillory::bench::read_text_file(QUILLORY_THEME_FIGURES_PAGE);
  if (!driver) {
    std::fprintf(stderr, "theme figures: cannot read %s\n", QUILLORY_THEME_FIGURES_PAGE);
    return 1;
  }
  // QUILLORY_THEME_FIGURES=a,b limits the built-in themes measured, as in the browser bench.
  if (const char* only = std::getenv("QUILLORY_THEME_FIGURES"); only != nullptr && only[0] != '\0') {
    nlohmann::json names = nlohmann::json::array();
    for (std::string_view rest = only; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      names.push_back(std::string(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    *driver = "window.__QUILLORY_FIGURE_THEMES__ = " + names.dump() + ";\n" + *driver;
  }
  quillory::bench::FreshHome home("quillory-theme-figures");
  if (!home.made()) {
    std::fprintf(stderr, "theme figures: cannot make a temporary home folder\n");
    return 1;
  }
  std::printf("theme figures in the program's WebKitGTK window (WebKitGTK %u.%u.%u)\n", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version());
  if (!install_worst(home.data())) std::printf("the worst sheet that passes the bounds could not be made (node?): left out\n");
  std::fflush(stdout);

  Run run;
  // Only the program's name: any other argument would be a launch argument.
  char* args[] = {argv[0], nullptr};
  const int status = quillory::desktop::run(1, args, [&](ShellConfig& config) { adjust(config, run, *driver); });
  if (!run.done) {
    std::fprintf(stderr, "theme figures: the program ended (%d) before the page was done\n", status);
    return 1;
  }
  return status != 0 ? status : run.code;
}
