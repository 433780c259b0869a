// The shell as the desktop code sees it: windows showing the page, calls from
// a page (invokes) and events to the pages.
//
// Two implementations: platform/gtk (WebKitGTK windows on the GTK main loop)
// and platform/headless (in process, for tests and the test host). Desktop
// code talks only to this interface.
//
// An invoke reaches the program through the one InvokeHandler registered at
// start-up, after the shell has admitted it by the calling window's allow
// list. The window label always comes from the web view (or, in the test
// host, the URL path) that sent the call, never from the message. The handler
// owns the invoke from then on and answers through its Reply exactly once.
//
// Threads: `emit`/`emit_to` and Reply::answer may be called from any thread;
// an implementation hops to its own loop. Window operations are posted to
// the shell's loop and return at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/answer.h"

namespace quillory::platform {

// The one-shot channel of one call. Dropping it unanswered answers nothing
// (the page keeps waiting), as the shell's own resolver would.
using Reply = std::function<void(Answer)>;

// One call from a page. `body` is the JSON text of the argument object, or
// the raw request bytes when `raw` is set (attachment_add). The shell wipes
// its own copy of the message once it has handed it over.
struct Invoke {
  std::string command;
  std::string window;
  std::string body;
  bool raw = false;
  Reply reply;
};

// Returns false when no command has the invoke's name; the shell then rejects
// the call with its own not-found text.
using InvokeHandler = std::function<bool(Invoke&&)>;

// Events to pages: every window, or one window by label. `payload_json` is a
// JSON value; it reaches the page as data, never spliced into script text.
class EventTarget {
 public:
  // Hears, once per window, that an event could not be handed to that
  // window's page, and why; called later, on the shell's own thread.
  using DeliveryFailed = std::function<void(std::string_view why)>;

  virtual ~EventTarget() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  virtual void emit_to(std::string_view window, std::string_view event, std::string payload_json) = 0;
  // As `emit`, telling `failed` of each window the event could not reach. A
  // page that is still loading has no listeners to miss it: that is no
  // failure. A shell whose delivery cannot fail keeps this default.
  virtual void emit_reporting(std::string_view event, std::string payload_json, DeliveryFailed failed) {
    (void)failed;
    emit(event, std::move(payload_json));
  }
};

// One file of the page as the shell serves it to a window: the decoded bytes,
// their content type and, for a document, its content security policy.
struct PageFile {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::string csp;  // empty: none attached
};

// Answers a request path of the page's own origin ("/", "/assets/x.js",
// "index.html?w=pop"); none when nothing can be served.
using PageSource = std::function<std::optional<PageFile>(std::string_view request_path)>;

// Whether an address lies inside the scope a window's grant gives a command
// (the opener's open_url: web and mail links only).
using UrlScope = std::function<bool(std::string_view url)>;

// One call's admission: the plain-text rejection to answer, or admitted with
// the grant's URL scope, if it has one.
struct AdmissionVerdict {
  std::optional<std::string> refusal;
  UrlScope url_scope;
};

// Admits one call by the calling window's allow list before any handler sees it.
using Admission = std::function<AdmissionVerdict(std::string_view command, std::string_view window)>;

// The system clipboard, as the Vault's copy with later clearing uses it.
// Each operation opens the clipboard with the same retry rule (5 tries, 5 ms
// apart) and closes it again before it returns.
class Clipboard {
 public:
  enum class ClearOutcome : std::uint8_t { left_alone, cleared, busy };
  virtual ~Clipboard() = default;
  // Places the text, marked so clipboard history and monitors skip it;
  // false when that failed.
  [[nodiscard]] virtual bool write_secret_text(std::string_view text) = 0;
  // Empties the clipboard only when it holds text for which `matches` is
  // true; busy when it could not be opened or emptied (try later).
  [[nodiscard]] virtual ClearOutcome clear_if_same(const std::function<bool(std::string_view)>& matches) = 0;
};

// The rejection text of an invoke nobody handles.
inline std::string unknown_command_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

}  // namespace quillory::platform
