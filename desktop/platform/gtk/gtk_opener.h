// Opens an address with the desktop's default handler for its scheme
// (g_app_info_launch_default_for_uri, through the portal where one runs),
// with the launch context of the window that asked, so the browser or mail
// program appears on that window's screen with its start-up notice.
//
// Threads: open_url from any thread; the launch happens on the main loop and
// `done` is called there once the handler has been started or has failed.
#pragma once

#include <functional>
#include <string_view>

#include "desktop/platform/opener.h"

struct _GtkWindow;

namespace quillory::platform::gtk {

class GtkOpener final : public Opener {
 public:
  // `window_of` finds a window by label on the main thread (null: none).
  explicit GtkOpener(std::function<_GtkWindow*(std::string_view label)> window_of);
  void open_url(std::string_view window, std::string url, Done done) override;

 private:
  std::function<_GtkWindow*(std::string_view)> window_of_;
};

}  // namespace quillory::platform::gtk
