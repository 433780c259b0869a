// A press of a mouse button or a key in a web view hides its tooltip until
// the pointer moves again. GTK hides a tooltip on a press itself, but the
// view hears what is under the pointer from its web process a moment later:
// a title that was under the pointer when the press came (a button the press
// then takes away, as the settings gear is) would otherwise pop up after the
// press, over whatever the press put there, and stay until the pointer moved.
//
//   tooltips_quiet_after_press(view);   // once, when the view is made
//
// Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace quillory::platform::gtk {

void tooltips_quiet_after_press(WebKitWebView* view);

}  // namespace quillory::platform::gtk
