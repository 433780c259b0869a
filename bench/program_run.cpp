/*
 * Sets up what a bench needs around the program: a throwaway home in the environment, and
 * additions to the shell's configuration. Each addition moves the callback already in the
 * configuration into a new one, which answers its own case and passes the rest on. The program's
 * own callbacks must therefore be set first.
 */
#include "bench/program_run.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace quillory::bench {

namespace {

constexpr std::string_view kMainWindow = "main";

// The request path without its leading slashes.
std::string_view file_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

}  // namespace

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FreshHome::FreshHome(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the final name into the pattern itself. When it fails, root_ stays empty and
  // the environment is left as it was.
  if (mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  setenv("HOME", root_.c_str(), 1);
  // XDG variables take precedence over HOME, so values inherited from the session would still lead
  // outside this folder. The "data" entry must match the path data() gives.
  for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                  std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
    const fs::path dir = root_ / sub;
    fs::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  // A build that honours a data-folder override must not reach another store.
  unsetenv("QUILLORY_DATA_DIR");
}

FreshHome::~FreshHome() {
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of the destructor.
  if (!root_.empty()) fs::remove_all(root_, ec);
}

void serve_beside_page(platform::gtk::ShellConfig& config, std::string_view name, std::string script) {
  std::string tag = "<script src=\"/" + std::string(name) + "\" defer></script>";
  config.pages = [inner = std::move(config.pages), name = std::string(name), script = std::move(script),
                  tag = std::move(tag)](std::string_view path) -> std::optional<platform::PageFile> {
    // Leading slashes are dropped first, so "/probe.js" and "probe.js" both match the name
    // "probe.js".
    if (file_name(path) == name) return platform::PageFile{{script.begin(), script.end()}, "text/javascript", ""};
    auto file = inner(path);
    if (file && file->content_type == "text/html") {
      std::string html(file->bytes.begin(), file->bytes.end());
      // The tag goes in just before the first "</head>"; a document without one passes unchanged.
      if (const auto at = html.find("</head>"); at != std::string::npos) {
        html.insert(at, tag);
        file->bytes.assign(html.begin(), html.end());
      }
    }
    return file;
  };
}

void admit_on_main(platform::gtk::ShellConfig& config, std::initializer_list<std::string_view> commands) {
  // The command names are copied into strings because the callback outlives the caller's list.
  config.admission = [inner = std::move(config.admission), ours = std::vector<std::string>(
                                                               commands.begin(), commands.end())](
                         std::string_view command, std::string_view window) -> platform::AdmissionVerdict {
    for (const auto& c : ours) {
      // Both must match: the same command from another window still goes to the inner check.
      if (command == c && window == kMainWindow) return {};
    }
    return inner(command, window);
  };
}

}  // namespace quillory::bench
