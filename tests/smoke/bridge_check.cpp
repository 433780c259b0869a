// Drives the shell's page bridge and schemes in real web views (under Xvfb):
// two windows ("main" and "pop") load a test page whose script calls the
// back end, listens to events and tries what a hostile page or payload
// would try; the back end here records what arrives and checks it. The two
// schemes are the program's own answers over a store in a temporary folder
// holding one picture and one installed theme. Last, the pages' web
// processes end, and an event sent then is told undelivered for each window.
// Exit code 0 when every check holds; each failure is printed.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>

#include "core/json/value/json_value.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "desktop/app/attachment_accessors.h"
#include "desktop/app/attachment_scheme.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/theme_scheme.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/scheme_origins.h"
#include "desktop/platform/headless/headless_shell.h"
#include "tests/smoke/give_up.h"
#include "tests/smoke/web_processes.h"

namespace {

namespace fs = std::filesystem;
using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::PageFile;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::SchemeRequest;

// The length is passed because the bytes hold NULs, and building from the bare literal would stop
// at the first one. The literal is split before "c" and "B" because both are hex digits, which the
// \x escape in front would otherwise take as its own.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\b\6\0\0\0\x1f\x15\xc4\x89"
                                     "\0\0\0\rIDATx\x9c" "c\xf8\xff\xff?\0\5\xfe\2\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae"
                                     "B`\x82", 70);

// What the page reports back, checked at the end: the payload must arrive
// exactly as sent, and nothing in it may run.
const nlohmann::json kPayload = {
    {"closing", "</script><script>window.__pwned = 1</script>"},
    {"separators", "a\u2028b\u2029c"},
    {"quotes", "'\"`${window.__pwned = 2}`\\"},
    {"markup", "<img src=x onerror=\"window.__pwned = 3\">"},
    {"nested", {{"list", {1, 2.5, nullptr, true}}}},
};

// The page script, with the stored picture's hash.
std::string page_script(const std::string& picture) {
  // The hash is spliced into a single-quoted JavaScript string without escaping, so it must hold
  // no quote or backslash. The script awaits each report before the next step, which is why the
  // earlier results are in by the time "done" arrives. It adds both probe listeners before it
  // invokes "ready", since that call makes the back end send the events. A new report name needs a
  // matching check in finish_window.
  return R"JS(
const shell = window.__QUILLORY_SHELL__;
const who = shell.label;
const report = (name, value) => shell.invoke('report', { name, claimed: who, value });
const settle = (p) => p.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
const picture = (url) => new Promise((done) => {
  const img = new Image();
  img.onload = () => done('loaded');
  img.onerror = () => done('failed');
  img.src = url;
});
(async () => {
  await report('frozen', Object.isFrozen(shell));
  await report('acl', await settle(shell.invoke('forbidden_cmd', {})));
  await report('unknown', await settle(shell.invoke('no_such_cmd', {})));
  await report('error', await settle(shell.invoke('failing', {})));
  await report('threaded', await settle(shell.invoke('threaded', {})));
  await report('raw', await settle(shell.invoke('raw_echo', new Uint8Array([0, 255, 1, 60, 47]))));
  await report('raw_acl', await settle(shell.invoke('forbidden_cmd', new Uint8Array([1]))));
  const asBytes = (v) => (v instanceof ArrayBuffer ? Array.from(new Uint8Array(v)) : { notBuffer: v });
  await report('bytes', await settle(shell.invoke('bytes_answer', {}).then(asBytes)));
  await report('raw_bytes', await settle(shell.invoke('bytes_answer', new Uint8Array([9])).then(asBytes)));
  // A page that posts to the handler itself sees the token (in the reply's
  // error text): it collects its own answer once, and a made-up token finds
  // nothing.
  const held = await window.webkit.messageHandlers.quillory.postMessage({ command: 'bytes_answer', args: {} })
    .then(() => ({}), (e) => JSON.parse(e.message));
  const status = (url) => fetch(url, { cache: 'no-store' }).then((r) => r.status, () => 'failed');
  const heldUrl = 'ipc://localhost/answer/' + held.bytes;
  await report('collect', [await status(heldUrl), await status(heldUrl)]);
  await report('collect_guess', await status('ipc://localhost/answer/' + '0'.repeat(32)));
  await report('page_event', await settle(shell.invoke('plugin:event|emit', { event: 'probe', payload: 1 })));
  await report('not_object', await settle(shell.invoke('report', [1, 2])));
  await report('attachment', await picture(shell.convertFileSrc(')JS" + picture + R"JS(', 'attachment')));
  await report('attachment_upper', await picture('attachment://localhost/' + 'A'.repeat(64)));
  const theme = await fetch('theme://localhost/night/images/bg.png').then((r) => r.status, (e) => 'failed');
  await report('theme', theme);
  const themeBad = await fetch('theme://localhost/night/theme.json').then((r) => r.status, (e) => 'failed');
  await report('theme_form', themeBad);
  await report('window_open', window.open('https://example.com/') === null);
  location.href = 'https://example.com/';
  await new Promise((r) => setTimeout(r, 300));
  await report('location', location.href);
  const other = who === 'main' ? 'pop' : 'main';
  await report('is_max', await settle(shell.invoke('plugin:window|is_maximized', { label: who })));
  await report('other_window', await settle(shell.invoke('plugin:window|minimize', { label: other })));
  await report('bad_colour', await settle(shell.invoke('plugin:window|set_background_color', { label: who, value: 'no' })));
  await report('colour', await settle(shell.invoke('plugin:window|set_background_color', { label: who, value: '#10203040' })));
  const resized = new Promise((done) => shell.listen('window-resized', done));
  await shell.invoke('resize_me', {});
  await report('resized', await Promise.race([resized, new Promise((r) => setTimeout(() => r('none'), 5000))]));
  await shell.listen('probe-direct', (p) => report('probe-direct', p));
  const stop = await shell.listen('probe', async (p) => {
    await report('probe', p);
    await report('pwned', window.__pwned === undefined);
    await stop();
    await report('done', true);
  });
  await shell.invoke('ready', {});
})().catch((e) => report('crashed', String(e)));
)JS";
}

// Holds the back end's record of the run. Callbacks given to the shell capture this object by
// pointer or reference, so it has to outlive the shell; main declares it first for that reason.
struct Check {
  GtkShell* shell = nullptr;
  // The window part of the key comes from the web view and not from the page's own claim, as in
  // "main:frozen". A name reported twice by one window keeps the later value.
  std::map<std::string, nlohmann::json> reports;  // "<window>:<name>"
  // Starts with both labels and loses one as each window reports "done"; when it is empty, the
  // last stage begins.
  std::set<std::string> ready;
  // Decides the exit code at the end of end_pages: 0 gives 0, and a higher count gives 1.
  int failures = 0;
  // What the shell said of events it could not hand to a page: one sent while
  // the pages were loading, the probe the pages heard, one whose payload is
  // not UTF-8, and one sent after the pages' web processes had ended.
  std::multiset<std::string> undelivered_early, undelivered_probe, undelivered_bytes, undelivered_ended;
  // Set on the first call of end_pages, so that a later "done" can't run the last stage a second
  // time.
  bool pages_ended = false;

  // Counts a failure and carries on, so one run can print several broken checks. A check that
  // holds prints nothing.
  void expect(bool ok, const std::string& what) {
    if (!ok) {
      ++failures;
      std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
  }
  // A report that did not arrive reads as the string "<missing>", so comparisons fail with a
  // readable message. The contains test comes first because indexing the map would insert a null
  // entry, and later checks that a key is absent would then go wrong.
  nlohmann::json at(const std::string& key) { return reports.contains(key) ? reports[key] : nlohmann::json("<missing>"); }

  // Runs while the window's "done" call is being handled. The expected values are the other half
  // of the page script and of the answers in handle, so a change to one needs the same change
  // here.
  void finish_window(const std::string& w) {
    const std::string acl = "Command forbidden_cmd not allowed by ACL";
    expect(at(w + ":frozen") == true, w + ": the shell object is frozen");
    expect(at(w + ":acl") == nlohmann::json{{"rejected", acl}}, w + ": a refused call rejects with the ACL text, got " + at(w + ":acl").dump());
    expect(at(w + ":unknown") == nlohmann::json{{"rejected", "command no_such_cmd not found"}},
           w + ": an unknown command rejects, got " + at(w + ":unknown").dump());
    expect(at(w + ":error") == nlohmann::json{{"rejected", {{"code", "internal"}, {"message", "m"}, {"path", nullptr}}}},
           w + ": an error object rejects as the object, got " + at(w + ":error").dump());
    expect(at(w + ":threaded") == nlohmann::json{{"resolved", "from a thread"}},
           w + ": an answer from another thread resolves, got " + at(w + ":threaded").dump());
    // The bytes are picked to show damage: 0 would cut a C string short, 255 is not valid UTF-8,
    // and 60 and 47 are "<" and "/", which markup handling might alter.
    expect(at(w + ":raw") == nlohmann::json{{"resolved", {0, 255, 1, 60, 47}}},
           w + ": raw bytes reach the handler unchanged, got " + at(w + ":raw").dump());
    expect(at(w + ":raw_acl") == nlohmann::json{{"rejected", acl}}, w + ": raw calls are admitted the same way");
    const nlohmann::json bytes = {{"resolved", {0, 255, 1, 60, 47}}};
    expect(at(w + ":bytes") == bytes, w + ": a bytes answer resolves as an ArrayBuffer, got " + at(w + ":bytes").dump());
    expect(at(w + ":raw_bytes") == bytes,
           w + ": a bytes answer to raw bytes resolves as an ArrayBuffer, got " + at(w + ":raw_bytes").dump());
    // The page fetches the same held URL twice and reports both statuses in order: 200 for the
    // first fetch, then 404 because the first one used the answer up.
    expect(at(w + ":collect") == nlohmann::json{200, 404},
           w + ": a held answer is collected once, got " + at(w + ":collect").dump());
    expect(at(w + ":collect_guess") == 404, w + ": a made-up token finds nothing, got " + at(w + ":collect_guess").dump());
    expect(at(w + ":page_event") == nlohmann::json{{"rejected", "command plugin:event|emit not found"}},
           w + ": pages cannot send events outside developer builds, got " + at(w + ":page_event").dump());
    expect(at(w + ":not_object").contains("rejected"), w + ": an array argument is refused, got " + at(w + ":not_object").dump());
    expect(at(w + ":attachment") == "loaded", w + ": a stored picture loads under the policy");
    expect(at(w + ":attachment_upper") == "failed", w + ": upper-case picture names are refused");
    expect(at(w + ":theme") == 200, w + ": a theme asset is fetched, got " + at(w + ":theme").dump());
    // A refusal carries no CORS header, so the page only sees a failed fetch.
    expect(at(w + ":theme_form") == "failed", w + ": theme.json is not an asset form, got " + at(w + ":theme_form").dump());
    expect(at(w + ":window_open") == true, w + ": window.open is refused");
    // The page sets location.href to another site, waits 300 ms and then reports where it is. The
    // prefix test lets both windows pass, as pop's address goes on with "?w=pop". A missing report
    // is a string too, so get does not throw on it.
    expect(at(w + ":location").get<std::string>().starts_with("quillory://localhost/index.html"),
           w + ": navigation away is refused, at " + at(w + ":location").dump());
    expect(at(w + ":probe") == kPayload, w + ": the event payload arrives intact, got " + at(w + ":probe").dump());
    expect(at(w + ":pwned") == true, w + ": nothing in the payload ran");
    expect(at(w + ":is_max") == nlohmann::json{{"resolved", false}}, w + ": is_maximized answers, got " + at(w + ":is_max").dump());
    expect(at(w + ":other_window").contains("rejected"), w + ": a page cannot control another window, got " + at(w + ":other_window").dump());
    expect(at(w + ":bad_colour").contains("rejected"), w + ": a bad colour is refused, got " + at(w + ":bad_colour").dump());
    expect(at(w + ":colour") == nlohmann::json{{"resolved", nullptr}}, w + ": #rrggbbaa is a colour, got " + at(w + ":colour").dump());
    // The size must equal the one that "resize_me" sets. If no event comes within 5 seconds the
    // page reports "none", which fails here instead of leaving the script waiting.
    expect(at(w + ":resized") == nlohmann::json{{"width", 640}, {"height", 480}},
           w + ": the page hears its own window's new size, got " + at(w + ":resized").dump());
    // This key exists only if the script threw, since its final catch is the one place that
    // reports it.
    expect(!reports.contains(w + ":crashed"), w + ": the page script ran through: " + at(w + ":crashed").dump());
  }

  // Last, with both pages done: their web processes end, and an event sent
  // then cannot reach either page, which the shell says once for each.
  void end_pages() {
    // A page the engine loads again after its process ended reports once more.
    if (std::exchange(pages_ended, true)) return;
    // Only main's "ready" sends the malformed payload, but it goes to both windows, so one message
    // for each is due. A multiset keeps repeats, so a window told twice would fail the comparison.
    const std::multiset<std::string> bytes = {"window main: the event's name or payload is not UTF-8 text",
                                              "window pop: the event's name or payload is not UTF-8 text"};
    expect(undelivered_bytes == bytes, "a payload that is not UTF-8 is said undelivered once per window");
    expect(undelivered_early.empty(), "an event sent while the pages load is no failure, but " +
                                          std::to_string(undelivered_early.size()) + " were told");
    expect(undelivered_probe.empty(), "an event the pages heard is no failure, but " +
                                          std::to_string(undelivered_probe.size()) + " were told");
    // The parent test spares web processes that belong to other programs on the machine. Matching
    // a prefix also accepts a process name that has been cut short.
    for (const auto& p : quillory::smoke::proc_entries()) {
      if (p.parent == ::getpid() && p.name.starts_with("WebKitWebProc")) ::kill(p.pid, SIGKILL);
    }
    // The callback runs once per message and keeps the text before the colon, so "window main:
    // ..." becomes "window main". It quits only when both windows have been named; if one stays
    // unnamed, the 60-second limit set in main ends the run with code 1.
    shell->emit_reporting("after-end", "1", [this](std::string_view why) {
      undelivered_ended.emplace(why);
      std::set<std::string> windows;
      for (const auto& w : undelivered_ended) windows.insert(w.substr(0, w.find(':')));
      if (windows == std::set<std::string>{"window main", "window pop"}) shell->quit(failures == 0 ? 0 : 1);
    });
  }

  // Returns true once a command is taken, with its reply sent or handed to a thread. Returning
  // false leaves the reply unused, and the page then sees "command no_such_cmd not found". The
  // forbidden command has no branch here because config.admission refuses it earlier.
  bool handle(Invoke&& invoke) {
    if (invoke.command == "report") {
      const auto body = nlohmann::json::parse(invoke.body);
      const std::string name = body["name"];
      // The page sends its own label as "claimed", which is compared with the window the shell
      // names for the call.
      expect(body["claimed"] == invoke.window, "the label comes from the web view: " + invoke.window);
      reports[invoke.window + ":" + name] = body["value"];
      // Answered before the checks below, because the page script awaits this reply before it goes
      // on.
      invoke.reply(Answer::of_value("null"));
      if (name == "done") {
        finish_window(invoke.window);
        // Here the missing key is the expected result: pop listens for the same event name, so a
        // report under this key would mean that main's event had reached it.
        if (invoke.window == "pop") expect(!reports.contains("pop:probe-direct"), "an event to main does not reach pop");
        if (invoke.window == "main") expect(at("main:probe-direct") == "only main", "an event to main reaches main");
        ready.erase(invoke.window);
        if (ready.empty()) end_pages();
      }
      // A script that threw will not get as far as "done", so the run ends at once instead of
      // using up the time limit.
      if (name == "crashed") shell->quit(1);
      return true;
    }
    // The page starts listening for "window-resized" before it makes this call, so the event is
    // not missed even if it comes ahead of the reply.
    if (invoke.command == "resize_me") {
      const bool done = shell->set_inner_size(invoke.window, 640, 480).has_value();
      invoke.reply(done ? Answer::of_value("null") : Answer::of_rejection("not resized"));
      return true;
    }
    if (invoke.command == "raw_echo") {
      nlohmann::json bytes = nlohmann::json::array();
      // The loop variable is unsigned so that byte 0xff becomes 255; as a signed char it would be
      // sent back as -1.
      for (unsigned char c : invoke.body) bytes.push_back(static_cast<int>(c));
      // A body that came as something other than raw bytes is answered with a string, which makes
      // the page's report differ from the expected list.
      if (!invoke.raw) bytes = "not raw";
      invoke.reply(Answer::of_value(bytes.dump()));
      return true;
    }
    if (invoke.command == "bytes_answer") {
      // The length 5 is needed because the first byte is NUL. The bytes are 0, 255, 1, "<" (60)
      // and "/" (47), the same list finish_window expects.
      invoke.reply(Answer::of_bytes(std::string("\0\xff\x01</", 5)));
      return true;
    }
    if (invoke.command == "failing") {
      invoke.reply(Answer::of_error(R"({"code":"internal","message":"m","path":null})"));
      return true;
    }
    if (invoke.command == "threaded") {
      // The reply is moved into the thread, since invoke is gone once handle returns. The 20 ms
      // wait lets handle return first, so the answer really comes later and from another thread.
      std::thread([reply = std::move(invoke.reply)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply(Answer::of_value("\"from a thread\""));
      }).detach();
      return true;
    }
    if (invoke.command == "ready") {
      invoke.reply(Answer::of_value("null"));
      if (invoke.window == "main") {
        // Sent ahead of the probe, because the probe sets off "done", and by then main's report of
        // this event has to be in.
        shell->emit_to("main", "probe-direct", "\"only main\"");
        // The payload is a quote, the byte 0xff and a quote, written by hand because nlohmann's
        // dump throws by default on text that is not UTF-8.
        shell->emit_reporting("probe-bytes", "\"\xff\"",
                              [this](std::string_view why) { undelivered_bytes.emplace(why); });
      }
      // Each window's "ready" sends the probe to both, so a window that gets ready late still
      // hears its own. One that is still listening may hear the other's too; the same payload is
      // then stored again under the same key.
      shell->emit_reporting("probe", kPayload.dump(), [this](std::string_view why) { undelivered_probe.emplace(why); });
      return true;
    }
    return false;
  }
};

}  // namespace

// Builds the store first, then the page and its policy, then the shell, whose run returns only
// after something calls quit.
int main(int argc, char** argv) {
  // The process id in the name keeps runs at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("bridge-check-" + std::to_string(::getpid()));
  fs::create_directories(dir / "home");
  // Set before the runtime and GTK start, so that what they look up through these variables lands
  // in the temporary folder and not in the user's home.
  for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    ::setenv(v, (dir / "home").c_str(), 1);
  }

  // The store, its picture and its theme, answered by the program's own
  // scheme answers on the shell's scheme threads.
  quillory::desktop::Runtime runtime{2, 4};
  const auto app = quillory::desktop::app_state_new(
      runtime, dir / "Quillory" / "quillory.db",
      std::make_shared<quillory::desktop::EventSink>(std::make_shared<quillory::platform::HeadlessShell>()),
      quillory::desktop::MachineIdentity{});
  const auto stored = quillory::desktop::state_attachment_add(
      *app, std::span(reinterpret_cast<const std::uint8_t*>(kPng.data()), kPng.size()));
  const auto themes = quillory::desktop::state_themes_dir(*app);
  if (!stored || !themes ||
      !quillory::core_theme_install(*themes, quillory::theme_ops_fixtures::package("night"),
                                    quillory::ThemeCollisionPolicy::reject)) {
    std::fprintf(stderr, "FAILED: the store with a picture and a theme could not be made\n");
    runtime.stop();
    fs::remove_all(dir);
    return 1;
  }

  // One string serves both as the inline script and as the input to the policy's hash. The two
  // must match byte for byte, or the engine refuses to run the script, as 'self' alone does not
  // allow inline code.
  const std::string script = page_script(stored->hash);
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\">" + script +
                           "</script></head><body>bridge check</body></html>";
  const std::string policy =
      "default-src 'self'; script-src 'self' " + quillory::platform::gtk::csp_script_hash(script) +
      "; style-src 'self' 'unsafe-inline'; img-src 'self' data: http://attachment.localhost http://theme.localhost; "
      "connect-src 'self' ipc: http://ipc.localhost http://theme.localhost; object-src 'none'; frame-src 'none'";

  Check check;
  // These labels must match the windows made in on_ready; an extra one would keep the set from
  // emptying, and the run would end at the time limit.
  check.ready = {"main", "pop"};
  quillory::platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.bridgecheck";
  // Every path gets the same page, so "index.html?w=pop" differs only in its address. The page and
  // policy are captured by reference and must live until run returns.
  config.pages = [&](std::string_view) {
    return std::optional<PageFile>(PageFile{{page.begin(), page.end()}, "text/html", policy});
  };
  // An empty verdict admits the command. The refusal text is what the page's promise rejects with,
  // and finish_window compares it word for word.
  config.admission = [](std::string_view command, std::string_view) -> quillory::platform::AdmissionVerdict {
    if (command == "forbidden_cmd") return {.refusal = "Command forbidden_cmd not allowed by ACL", .url_scope = {}};
    return {};
  };
  config.invoke = [&](Invoke&& invoke) { return check.handle(std::move(invoke)); };
  config.attachment = [&app](const SchemeRequest& r) {
    return quillory::desktop::attachment_scheme_answer(app.get(), r);
  };
  config.theme = [&app](const SchemeRequest& r) {
    static constexpr std::string_view kPageOrigins[] = {quillory::platform::gtk::kPageOrigin};
    return quillory::desktop::theme_scheme_answer(app.get(), r, kPageOrigins);
  };
  // Both windows are made before the early event goes out, so that it meets pages still loading. A
  // window that can't be made is only counted as a failure here, and the time limit then ends the
  // run.
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    for (const char* label : {"main", "pop"}) {
      quillory::platform::gtk::WindowSettings settings;
      settings.label = label;
      settings.page_path = std::string("index.html") + (std::string(label) == "pop" ? "?w=pop" : "");
      settings.title = label;
      if (!shell.create_window(settings) || !shell.present_window(label)) check.expect(false, "window " + settings.label);
    }
    shell.emit_reporting("early", "1", [&check](std::string_view why) { check.undelivered_early.emplace(why); });
    // Without this limit a page that hangs would keep run from returning, because the other calls
    // to quit all depend on something the pages do or on messages about them.
    quillory::smoke::give_up_after(60, [&check] {
      check.expect(false, "the pages did not finish within 60 seconds");
      check.shell->quit(1);
    });
  };

  GtkShell shell(std::move(config));
  // Has to be set before run, since the handlers and the time limit reach the shell through this
  // pointer.
  check.shell = &shell;
  const int code = shell.run(argc, argv);
  // The folder is removed last: it holds the store the runtime works on and the home directory
  // that the web processes were given.
  runtime.stop();
  quillory::smoke::end_web_processes();
  fs::remove_all(dir);
  std::printf("bridge check: %s\n", code == 0 ? "all checks held" : "FAILED");
  return code;
}
