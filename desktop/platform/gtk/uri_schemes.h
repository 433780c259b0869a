// Registers the shell's custom schemes on a web context: the page scheme
// (answered on the main thread from the page source, documents with their
// content security policy as a response header) and the "attachment" and
// "theme" schemes (answered on a worker thread by their servers). All three
// are secure and CORS-enabled, as module scripts and fetch() need.
// Main thread only; `setup` must outlive the context.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/platform/gtk/gtk_shell.h"

namespace quillory::platform::gtk {

struct SchemeSetup {
  PageSource pages;
  SchemeServer attachment;
  SchemeServer theme;
};

void register_schemes(WebKitWebContext* context, SchemeSetup& setup);

}  // namespace quillory::platform::gtk
