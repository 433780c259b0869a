// The launch work of the first launch and of every later launch, which the
// single-instance shell hands over with its working folder: accepted text
// files join the queue for the import screen ("open-files" tells the pages
// when it grew), "--quick" opens the Pop window, and the main window opens
// when a file was accepted or neither flag was given. `take_open_files`
// from the main window empties the queue.
// Threads: launch_first and launch_second return at once from any thread;
// the work runs on the blocking pool; the queue's mutex is held only to add
// or take.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "desktop/app/app_handle.h"

namespace quillory::desktop {


class OpenFilesQueue {
 public:
  // Answers how many were new.
  std::size_t add(const std::vector<std::string>& files);
  // The main window takes every path; any other window takes nothing.
  [[nodiscard]] std::vector<std::string> take(std::string_view calling_window);

 private:
  std::mutex mutex_;
  std::vector<std::string> files_;
  // The paths of files_, so that the duplicate test of a launch of many
  // files costs no more per file than that of a launch of a few.
  std::unordered_set<std::string> queued_;
};

void launch_handle_args(const std::shared_ptr<AppHandle>& handle, const std::vector<std::string>& args,
                        const std::optional<std::filesystem::path>& working_folder);
// The process's own command line and current folder.
void launch_first(const std::shared_ptr<AppHandle>& handle, std::vector<std::string> args);
void launch_second(const std::shared_ptr<AppHandle>& handle, std::vector<std::string> args,
                   std::optional<std::string> working_folder);

}  // namespace quillory::desktop
