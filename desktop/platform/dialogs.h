// File and folder dialogs as the desktop code sees them.
//
// Each call blocks its thread (a body on the blocking pool) while the shell
// shows the dialog on its own loop, and answers what the user chose (a path or
// a URL, see desktop/app/dialog_path.h) or none when the dialog was
// cancelled. platform/gtk shows real dialogs; platform/headless answers from a
// script.
//
// Threads: any thread that may block.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillory::platform {

struct DialogRequest {
  std::string window;  // the label of the window the dialog belongs to
  std::string title;
  std::vector<std::string> extensions;  // file dialogs: the offered file types, e.g. "txt"; empty: any
  std::string suggested_name;           // save dialogs only
  std::string filter_name;              // the name the offered types are shown under; empty: a plain list of them
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::string> pick_file(const DialogRequest& request) = 0;
  virtual std::vector<std::string> pick_files(const DialogRequest& request) = 0;
  virtual std::optional<std::string> pick_folder(const DialogRequest& request) = 0;
  virtual std::optional<std::string> save_file(const DialogRequest& request) = 0;
};

}  // namespace quillory::platform
