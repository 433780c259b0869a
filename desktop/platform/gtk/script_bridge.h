// The page's command calls, as they arrive at a window's script-message
// handler ("quillory", with reply): read the command and its JSON argument
// object from the message, take the window label from the web view it came
// from (never from the message), refuse pages outside the page origin, admit
// the call by the window's allow list, answer the shell's own event keys,
// and hand everything else to the invoke handler. The answer envelope is
// returned from whatever thread answers, hopping to the main loop, as the
// reply's error text: no script value of the message outlives its handler.
// Raw bytes (a picture) come as the POST body of "ipc://localhost/<command>"
// instead; the uri_schemes code hands them to bridge_dispatch. A bytes
// answer to a script message is held in the window's HeldBytes and the
// reply carries its token (see held_bytes.h).
// Main thread; the host must outlive the content manager's connection.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "desktop/platform/gtk/held_bytes.h"
#include "desktop/platform/opener.h"
#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

struct BridgeHost {
  std::string label;
  WebKitWebView* view = nullptr;
  const Admission* admission = nullptr;
  const InvokeHandler* invoke = nullptr;
  EventTarget* events = nullptr;  // events a page sends, when `developer` allows them
  bool developer = false;
  std::atomic<std::uint64_t>* listener_ids = nullptr;
  Opener* opener = nullptr;  // the shell's opener key; none: an unknown command
  // Bytes answers this window's page has yet to collect; shared with replies
  // that may outlive the window.
  std::shared_ptr<HeldBytes> held = std::make_shared<HeldBytes>();
};

void bridge_attach(WebKitUserContentManager* manager, BridgeHost& host);

// One call from the host's window, by either transport (script message or
// the "ipc" scheme's raw body): the page-origin check, the admission, the
// shell's own keys (not for raw calls) and the invoke handler. `reply` is
// called exactly once, from any thread.
void bridge_dispatch(BridgeHost& host, const std::string& command, std::string body, bool raw, const Reply& reply);
void bridge_detach(WebKitUserContentManager* manager, BridgeHost& host);

}  // namespace quillory::platform::gtk
