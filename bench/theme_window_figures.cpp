// The built-in themes' speed figures in the real program's WebKitGTK window:
// the program as users run it (its back end, shell and main window), with one
// more same-origin script on its main page, bench/theme_figures_page.js,
// which seeds a stack of 1,000 notes through the real back end, opens it and
// measures each decorated theme against `basic` (see that file). This
// program prints the WebKitGTK version and every line the script reports,
// and ends when the script is done.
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
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/main/run.h"
#include "desktop/platform/gtk/gtk_shell.h"

namespace fs = std::filesystem;
using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::PageFile;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::ShellConfig;

namespace {

constexpr std::string_view kDriverPath = "theme-figures.js";
// A same-origin script file: the page's policy admits it where inline
// script would be refused.
constexpr std::string_view kDriverTag = "<script src=\"/theme-figures.js\" defer></script>";
constexpr std::string_view kLineCommand = "figure_line";
constexpr std::string_view kDoneCommand = "figures_done";
constexpr std::string_view kMainWindow = "main";
// The whole run takes a few minutes; a page that never reports ends it here.
constexpr unsigned kGiveUpSeconds = 30 * 60;

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary HOME with its XDG folders; removed when it goes.
class FreshHome {
 public:
  FreshHome() {
    std::string pattern = (fs::temp_directory_path() / "quillory-theme-figures-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    setenv("HOME", root_.c_str(), 1);
    for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                    std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
      const fs::path dir = root_ / sub;
      fs::create_directories(dir);
      setenv(name, dir.c_str(), 1);
    }
    // A build that honours a data-folder override must not reach another store.
    unsetenv("QUILLORY_DATA_DIR");
  }
  ~FreshHome() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;
  [[nodiscard]] bool made() const { return !root_.empty(); }

 private:
  fs::path root_;
};

// The request path without its leading slashes.
std::string_view file_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

struct Run {
  GtkShell* shell = nullptr;
  bool done = false;
  int code = 1;
};

void adjust(ShellConfig& config, Run& run, const std::string& driver) {
  // The page source answers the driver's path and adds its tag to every
  // document (the script itself runs only in the main window).
  config.pages = [inner = std::move(config.pages), driver](std::string_view path) -> std::optional<PageFile> {
    if (file_name(path) == kDriverPath) return PageFile{{driver.begin(), driver.end()}, "text/javascript", ""};
    auto file = inner(path);
    if (file && file->content_type == "text/html") {
      std::string html(file->bytes.begin(), file->bytes.end());
      if (const auto at = html.find("</head>"); at != std::string::npos) {
        html.insert(at, kDriverTag);
        file->bytes.assign(html.begin(), html.end());
      }
    }
    return file;
  };
  config.admission = [inner = std::move(config.admission)](std::string_view command,
                                                           std::string_view window) -> std::optional<std::string> {
    if ((command == kLineCommand || command == kDoneCommand) && window == kMainWindow) return std::nullopt;
    return inner(command, window);
  };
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
  const auto driver = read_file(QUILLORY_THEME_FIGURES_PAGE);
  if (!driver) {
    std::fprintf(stderr, "theme figures: cannot read %s\n", QUILLORY_THEME_FIGURES_PAGE);
    return 1;
  }
  FreshHome home;
  if (!home.made()) {
    std::fprintf(stderr, "theme figures: cannot make a temporary home folder\n");
    return 1;
  }
  std::printf("theme figures in the program's WebKitGTK window (WebKitGTK %u.%u.%u)\n", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version());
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
