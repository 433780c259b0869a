// Running the real program inside a bench: a home folder of the bench's own,
// so that the program never reaches a user's notes, and one more same-origin
// script served beside the program's page, through which the page reports to
// the bench. A bench calls these on its own thread before the program runs
// (FreshHome sets the environment the program then reads).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/gtk/gtk_shell.h"

namespace quillory::bench {

// A file's whole text, or nothing when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// A temporary HOME with its XDG folders, set in the environment while it
// lives and removed with everything in it when it goes.
class FreshHome {
 public:
  // `prefix` names the temporary folder, as in "quillory-tray-reopen".
  explicit FreshHome(std::string_view prefix);
  ~FreshHome();
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

  [[nodiscard]] bool made() const { return !root_.empty(); }
  // The program's data folder under this home.
  [[nodiscard]] std::filesystem::path data() const { return root_ / "data" / "Quillory"; }

 private:
  std::filesystem::path root_;
};

// Serves `script` at "/NAME" and adds its deferred tag to every HTML
// document the program serves (a same-origin file: the page's policy admits
// it where inline script would be refused). The script itself decides in
// which window it runs.
void serve_beside_page(platform::gtk::ShellConfig& config, std::string_view name, std::string script);

// Lets the main window's page call the bench's own `commands`, which the
// program would otherwise refuse; the bench answers them in its invoke.
void admit_on_main(platform::gtk::ShellConfig& config, std::initializer_list<std::string_view> commands);

}  // namespace quillory::bench
