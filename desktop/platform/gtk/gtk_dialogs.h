// The desktop's own file and folder choosers: GtkFileChooserNative (the
// desktop portal's chooser where one runs, GTK's own otherwise), modal over
// the window that asked, shown on the GTK main thread while the calling
// thread (a command body on the blocking pool) waits for the user's answer.
// Answers are local paths where the chooser gives one, else the file's URI
// (desktop/app/dialog_path.h turns either into a path).
//
// Threads: any thread that may block. Called on the main thread itself, a
// dialog runs its own nested loop instead.
#pragma once

#include <functional>
#include <string_view>

#include "desktop/platform/dialogs.h"

struct _GtkWindow;
struct _GtkFileChooserNative;

namespace quillory::platform::gtk {

class GtkDialogs final : public Dialogs {
 public:
  // `window_of` finds a window by label on the main thread (null: no owner).
  explicit GtkDialogs(std::function<_GtkWindow*(std::string_view label)> window_of);

  std::optional<std::string> pick_file(const DialogRequest& request) override;
  std::vector<std::string> pick_files(const DialogRequest& request) override;
  std::optional<std::string> pick_folder(const DialogRequest& request) override;
  std::optional<std::string> save_file(const DialogRequest& request) override;

  // Main thread, at exit: every open dialog closes, its caller told "cancelled",
  // so no body waits on the pool for a loop that has ended.
  void cancel_all();

  enum class Kind : unsigned char { open_one, open_many, folder, save };

 private:
  std::vector<std::string> run(Kind kind, const DialogRequest& request);
  std::function<_GtkWindow*(std::string_view)> window_of_;
  std::vector<_GtkFileChooserNative*> open_;  // main thread only
};

}  // namespace quillory::platform::gtk
