// Stand-ins for the parts of the desktop that are built elsewhere, kept in
// this one file pair so each can be swapped for the real one:
//   - the application description (product, version, identifier, the page
//     source with its policy, the per-window admission);
//   - the invoke handler (here only `app_version`);
//   - the log (warnings go to standard error until the log file exists);
//   - the application state: the store opening at set-up and the exit steps;
//   - the "attachment" and "theme" answers, which will resolve pictures and
//     theme assets through the application state.
// Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/main/data_paths.h"
#include "desktop/main/event_sink.h"
#include "desktop/platform/gtk/scheme_files.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

struct AppDescription {
  std::string product_name = "Quillory";
  std::string version = "0.1.0";
  std::string identifier = "com.tallowmere.quillory";
  platform::PageSource pages;
  platform::Admission admission;
};

[[nodiscard]] AppDescription build_app_description();

[[nodiscard]] platform::InvokeHandler standin_invoke_handler(const AppDescription& description);

void log_warning(std::string_view target, std::string_view message);
void logging_start(const AppDescription& description);

// Builds the application state over the data paths and the sink (the store
// opens in the background), and the exit steps that close it again.
void app_state_start(const std::optional<DataPaths>& paths, EventSink& sink);
void app_state_shutdown();

[[nodiscard]] platform::gtk::SchemeAnswer standin_attachment_answer(const std::optional<DataPaths>& paths,
                                                                    const platform::gtk::SchemeRequest& request);
[[nodiscard]] platform::gtk::SchemeAnswer standin_theme_answer(const std::optional<DataPaths>& paths,
                                                               const platform::gtk::SchemeRequest& request);

}  // namespace quillory::desktop
