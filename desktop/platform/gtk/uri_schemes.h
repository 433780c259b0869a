// Registers the shell's custom schemes on a web context: the page scheme
// (answered on the main thread from the page source, documents with their
// content security policy as a response header) and the "attachment" and
// "theme" schemes (answered on a worker thread by their servers). All three
// are secure and CORS-enabled, as module scripts and fetch() need. The
// "ipc" scheme carries calls with raw bytes: "POST ipc://localhost/<command>"
// with the bytes as body, answered with the envelope (or a bytes answer's
// bytes as application/octet-stream); the window is the web view that sent
// the request. "GET ipc://localhost/answer/<token>" collects a bytes answer
// that window's page was given the token of (see held_bytes.h).
// Main thread only; `setup` must outlive the context.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/script_bridge.h"

namespace quillory::platform::gtk {

struct SchemeSetup {
  PageSource pages;
  SchemeServer attachment;
  SchemeServer theme;
  // The bridge of the window showing a web view; none for a stranger.
  std::function<BridgeHost*(WebKitWebView*)> host_of;
};

void register_schemes(WebKitWebContext* context, SchemeSetup& setup);

}  // namespace quillory::platform::gtk
