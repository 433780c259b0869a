// A call answered only after the page has been quiet for longer than WebKit
// keeps the script context it answers calls in, as a file dialog left open a
// while answers: the answer comes from another thread, as the blocking pool's
// does, right when WebKit has let go of the context the call arrived in.
//
// WebKit turns a reply value into the page's answer inside the context it
// holds at that moment, making a new one when it has dropped the old. A
// value made in the call's own context is then read by the new context,
// whose atom table keeps the value's text after the old context frees it; a
// later lookup there reads freed memory and the window crashes. So the check
// spies on WebKit (functions defined here come before the library's own):
// it sees WebKit let go of the context it made last, and answers then
// (nothing sleeps); it fails when WebKit makes a context while it sends a
// reply value, or never dropped one (then the check would have shown
// nothing).
// Exit code 0 when the checks hold; each failure is printed.
#include <JavaScriptCore/JSContextRef.h>
#include <dlfcn.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/json/value/json_value.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/scheme_origins.h"
#include "tests/smoke/give_up.h"
#include "tests/smoke/web_processes.h"

namespace {

using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::PageFile;
using quillory::platform::Reply;
using quillory::platform::gtk::GtkShell;

// WebKit drops a context it has not used for this long, at its next timer tick.
constexpr gint64 kIdleDropMicroseconds = 10'000'000;

// What the spies saw; WebKit calls them on the main thread only.
struct Seen {
  JSGlobalContextRef context = nullptr;  // the script context WebKit made last
  gint64 last_use = 0;                   // when WebKit last took it up (monotonic)
  int made = 0;
  int made_sending_a_value = 0;
  bool sending_a_value = false;
  std::function<void()> on_dropped;  // once, when WebKit lets go of `context`
};
Seen seen;

// Whether the caller of a spy is WebKit itself, not the script engine's
// object layer (whose references come and go with the values it wraps).
bool called_by_webkit(void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
         std::string_view(info.dli_fname).find("libwebkit2gtk") != std::string_view::npos;
}

template <class F>
F* real(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

const char* const kScript = R"JS(
const shell = window.__QUILLORY_SHELL__;
(async () => {
  const late = await shell.invoke('late', {}).then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
  await shell.invoke('report', { late });
})();
)JS";

struct Check {
  GtkShell* shell = nullptr;
  std::optional<Reply> held;
  int failures = 0;

  void expect(bool ok, const std::string& what) {
    if (!ok) {
      ++failures;
      std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
  }

  bool handle(Invoke&& invoke) {
    if (invoke.command == "late") {
      held = std::move(invoke.reply);
      seen.on_dropped = [this] {
        std::thread([reply = std::move(*held)] { reply(Answer::of_value(R"(["/home/a.txt"])")); }).detach();
      };
      return true;
    }
    if (invoke.command == "report") {
      const auto body = nlohmann::json::parse(invoke.body);
      expect(body["late"] == nlohmann::json{{"resolved", {"/home/a.txt"}}},
             "the late answer reaches the page, got " + body["late"].dump());
      expect(seen.made >= 2, "WebKit never dropped the context the call came in, so nothing was shown");
      expect(seen.made_sending_a_value == 0,
             "a reply value was made in a script context WebKit had dropped (it made a new one to send it)");
      invoke.reply(Answer::of_value("null"));
      shell->quit(failures == 0 ? 0 : 1);
      return true;
    }
    return false;
  }
};

}  // namespace

extern "C" {

JSGlobalContextRef JSGlobalContextCreate(JSClassRef global_class) {
  static auto* const create = real<JSGlobalContextRef(JSClassRef)>("JSGlobalContextCreate");
  JSGlobalContextRef context = create(global_class);
  ++seen.made;
  if (seen.sending_a_value) ++seen.made_sending_a_value;
  seen.context = context;
  seen.last_use = g_get_monotonic_time();
  return context;
}

// WebKit takes its context up (a reference for the while) at every use.
JSGlobalContextRef JSGlobalContextRetain(JSGlobalContextRef context) {
  static auto* const retain = real<JSGlobalContextRef(JSGlobalContextRef)>("JSGlobalContextRetain");
  if (context != nullptr && context == seen.context && called_by_webkit(__builtin_return_address(0))) {
    seen.last_use = g_get_monotonic_time();
  }
  return retain(context);
}

// Only WebKit's own timer lets go of its context once it has been idle that
// long: every other reference goes right after a use.
void JSGlobalContextRelease(JSGlobalContextRef context) {
  static auto* const release = real<void(JSGlobalContextRef)>("JSGlobalContextRelease");
  const bool dropped = context != nullptr && context == seen.context &&
                       g_get_monotonic_time() - seen.last_use >= kIdleDropMicroseconds - 500'000;
  release(context);
  if (dropped) {
    seen.context = nullptr;
    if (auto then = std::exchange(seen.on_dropped, nullptr)) then();
  }
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static auto* const send = real<void(WebKitScriptMessageReply*, JSCValue*)>("webkit_script_message_reply_return_value");
  seen.sending_a_value = true;
  send(reply, value);
  seen.sending_a_value = false;
}

}  // extern "C"

int main(int argc, char** argv) {
  const std::string page = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\">") +
                           kScript + "</script></head><body>late answer check</body></html>";
  const std::string policy = "default-src 'self'; script-src 'self' " +
                             quillory::platform::gtk::csp_script_hash(kScript) +
                             "; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'";

  Check check;
  quillory::platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.lateanswercheck";
  config.pages = [&](std::string_view) {
    return std::optional<PageFile>(PageFile{{page.begin(), page.end()}, "text/html", policy});
  };
  config.invoke = [&](Invoke&& invoke) { return check.handle(std::move(invoke)); };
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    quillory::platform::gtk::WindowSettings settings;
    settings.label = "main";
    settings.title = "main";
    if (!shell.create_window(settings) || !shell.present_window("main")) check.expect(false, "the window opens");
    // WebKit lets go of an idle context after ten seconds.
    quillory::smoke::give_up_after(60, [&check] {
      check.expect(false, "the page did not report within 60 seconds");
      check.shell->quit(1);
    });
  };

  GtkShell shell(std::move(config));
  check.shell = &shell;
  const int code = shell.run(argc, argv);
  quillory::smoke::end_web_processes();
  std::printf("late answer check: %s\n", code == 0 ? "all checks held" : "FAILED");
  return code;
}
