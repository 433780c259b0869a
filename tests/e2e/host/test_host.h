// The test host's routes: the embedded page per window, the window's init
// script, its command calls and event stream, the attachment and theme schemes,
// and one control route through which a test makes the back end emit an event.
//
//   GET  /w/<label>/...           page files (documents with their policy)
//   GET  /w/<label>/init.js       the window's init script
//   POST /w/<label>/ipc/<command> admission for <label>, then the handler;
//                                 answered with {"ok":true,"value":V} or
//                                 {"ok":false,"error":E}, or a bytes answer's
//                                 bytes as application/octet-stream
//   GET  /w/<label>/events        Server-Sent Events for that window
//   GET  /attachment/<hash>       the picture, as the `attachment` scheme
//                                 answers attachment://localhost/<hash>
//   GET  /theme/<id>/<asset>      the asset, as the `theme` scheme answers
//                                 theme://localhost/<id>/<asset>
//   GET  /<page file>             non-document page files (built pages name
//                                 their assets from the origin's root)
//   POST /control/emit            {"event", "payload", "window"?} → emitted
//   POST /control/dialogs         {"answers": [path | null, ...]}: the next
//                                 file dialogs answer these, in order (null:
//                                 cancelled; none left: cancelled)
//   GET  /control/dialogs         the dialogs asked for so far:
//                                 [{"window","title","extensions","filterName","suggestedName"}]
//   GET  /control/opened          the addresses the opener was given:
//                                 [{"window","url"}]
//   POST /control/drag            {"type": "enter"|"over"|"drop"|"leave",
//                                 "paths": [...], "position": {"x","y"}|null,
//                                 "window"?}: a drag of files over the window,
//                                 as the shell reports it to the page
//
// The opener's own call ("plugin:opener|open_url", main window only) is
// answered by the host with its opener, as the real shell does.
//
// Every request must carry "X-Test-Token: <token>" (else 403). The label
// comes from the path and is `main` or `pop` (else 404); a call whose Origin
// is another site's counts as not from the program's own page.
// Threads: `handle` may run on several server threads at once.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/app_context/command_authority.h"
#include "desktop/app_context/embedded_assets.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/platform/scheme_answer.h"
#include "desktop/platform/shell.h"
#include "tests/e2e/host/event_streams.h"
#include "tests/e2e/host/http_server.h"

namespace quillory::testhost {

struct TestHostConfig {
  std::string token;
  std::string origin;  // "http://127.0.0.1:<port>"
  const app_context::EmbeddedAssets* page = nullptr;
  const app_context::CommandAuthority* authority = nullptr;
  std::string policy;  // the description's policy; the host maps its origins
  platform::InvokeHandler invoke;
  // The `attachment` scheme's answer; none: every picture is 404.
  std::function<platform::SchemeAnswer(const platform::SchemeRequest&)> attachment;
  // The `theme` scheme's answer; none: every theme asset is 404.
  std::function<platform::SchemeAnswer(const platform::SchemeRequest&)> theme;
  std::shared_ptr<platform::HeadlessDialogs> dialogs;  // none: the dialog routes answer 404
  std::shared_ptr<platform::HeadlessOpener> opener;    // none: open_url is an unknown command
};

class TestHost {
 public:
  explicit TestHost(TestHostConfig config);

  void handle(HttpRequest request, const Responder& responder);
  [[nodiscard]] EventStreams& events() { return events_; }

  // The policy as this host serves it: every scheme origin is its own origin.
  [[nodiscard]] const std::string& policy() const { return policy_; }

  // The envelope of an answer, as the init script reads it.
  [[nodiscard]] static std::string envelope(platform::Answer answer);

 private:
  void window_route(const HttpRequest& request, std::string_view label, std::string_view rest,
                    const Responder& responder);
  void call(const HttpRequest& request, std::string_view label, std::string command, const Responder& responder);
  void control_emit(const HttpRequest& request, const Responder& responder);
  void control_dialogs(const HttpRequest& request, const Responder& responder);
  void control_opened(const HttpRequest& request, const Responder& responder);
  void control_drag(const HttpRequest& request, const Responder& responder);
  [[nodiscard]] static HttpResponse scheme(const HttpRequest& request, std::string_view scheme, std::string_view rest,
                                           const std::function<platform::SchemeAnswer(const platform::SchemeRequest&)>& answer);
  [[nodiscard]] HttpResponse page_file(std::string_view request_path, bool documents) const;

  TestHostConfig config_;
  std::string policy_;
  EventStreams events_;
  std::atomic<std::uint64_t> next_listener_ = 1;
};

}  // namespace quillory::testhost
