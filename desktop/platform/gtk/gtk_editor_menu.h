// The editor's right-click menu on a WebKitWebView: for a right click in an
// editable place the "context-menu" handler asks the host for the program's
// entries, iterating the main context until they come or kEditorMenuWait has
// passed (a newer right click meanwhile ends the wait without them), then
// appends them after the web view's own items as GAction-backed items. A
// chosen item goes back to the host with the window's label.
//
// Threads: main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "desktop/platform/editor_menu_host.h"

namespace quillory::platform::gtk {

// Lives as long as the view.
void editor_menu_attach(WebKitWebView* view, std::string label, std::shared_ptr<EditorMenuHost> host);

}  // namespace quillory::platform::gtk
