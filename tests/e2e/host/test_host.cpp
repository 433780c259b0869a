/*
 * Takes an HTTP request of the test host from its token check to one answer. `handle` picks the
 * route by path; `window_route` takes the window label from that path, and `call` admits a command
 * for that label before the opener, the listener calls or the configured handler see it. A handler
 * may reply later and from another thread, so the reply callbacks hold their own copy of the
 * Responder. The control routes work on what the page side also uses: the event streams, the
 * dialogs and the opener. Failed commands still travel as JSON envelopes, while bad routes and
 * malformed control requests get HTTP error codes.
 */
#include "core/json/value/json_value.h"
#include "tests/e2e/host/test_host.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string_view>

#include "desktop/app_context/content_policy.h"
#include "desktop/app_context/page_server.h"
#include "desktop/app_context/percent_decode.h"
#include "tests/e2e/host/gzip_body.h"
#include "tests/e2e/host/init_script.h"

namespace quillory::testhost {
namespace {

// The closing slash belongs to the prefix, so "/w" alone is looked up as a page file.
// `window_route` also counts on this length to cut the label off the target.
constexpr std::string_view kWindowPrefix = "/w/";
// Compared with the percent-decoded command: a page posts to `plugin%3Aevent%7Clisten`.
constexpr std::string_view kListenKey = "plugin:event|listen";
constexpr std::string_view kUnlistenKey = "plugin:event|unlisten";
// The shell's own report of files dragged over a window; the init script
// turns it into the page's window event of the same name.
constexpr std::string_view kDragDropEvent = "quillory:drag-drop";

// The sizes are compared first because CRYPTO_memcmp reads token.size() bytes from both sides:
// "to" against "tok" stops there. Its running time does not tell where two equally long texts
// differ. A missing header is no match.
bool token_matches(const HttpRequest& request, const std::string& token) {
  auto given = request.header("x-test-token");
  return given && given->size() == token.size() && CRYPTO_memcmp(given->data(), token.data(), token.size()) == 0;
}

// Also carries refusals and command errors, so a caller must read `ok` in the body and not the
// status.
HttpResponse json_response(std::string body) {
  HttpResponse r;
  r.with("Content-Type", "application/json").with("Cache-Control", "no-store");
  r.body = std::move(body);
  return r;
}

HttpResponse plain_not_found() { return HttpResponse::text(404, "not found"); }

}  // namespace

// The mappings read `config_`, because the parameter `config` has been moved from by the time the
// body runs.
TestHost::TestHost(TestHostConfig config) : config_(std::move(config)) {
  const app_context::OriginMapping mappings[] = {
      {"http://attachment.localhost", config_.origin},
      {"http://theme.localhost", config_.origin},
      {"http://ipc.localhost", config_.origin},
  };
  policy_ = app_context::map_policy_origins(config_.policy, mappings);
}

// Takes the answer by value so that the text's buffer can become the result. The text of a value
// or an error is inserted as it stands and must already be JSON; a rejection is plain text and
// gets quoted here.
std::string TestHost::envelope(platform::Answer answer) {
  constexpr std::string_view kOk = R"({"ok":true,"value":)";
  constexpr std::string_view kFailed = R"({"ok":false,"error":)";
  // A plain value is wrapped in its own buffer: a stream index of thousands
  // of notes is megabytes, and a fresh buffer would fault all its pages in
  // again just to copy it. A secret one is copied once into a buffer sized up
  // front, so it never lands in a smaller buffer given back while it grows.
  if (answer.kind == platform::Answer::Kind::value && !answer.secret && !answer.text.empty()) {
    std::string out = std::move(answer.text);
    // Reserving the final size first means that neither the insert nor the closing brace
    // reallocates. For the text "0.1.0" with its quotes that is 19 + 7 + 1 = 27 bytes.
    out.reserve(kOk.size() + out.size() + 1);
    out.insert(0, kOk);
    out.push_back('}');
    return out;
  }
  std::string out;
  // A value gets this far only when it is secret or its text is empty.
  switch (answer.kind) {
    case platform::Answer::Kind::value:
      // The 4 is the length of "null", which takes the place of an empty text: 19 + 4 + 1 = 24
      // bytes.
      out.reserve(kOk.size() + std::max<std::size_t>(answer.text.size(), 4) + 1);
      out.append(kOk).append(answer.text.empty() ? std::string_view("null") : std::string_view(answer.text));
      break;
    case platform::Answer::Kind::error:
      out.reserve(kFailed.size() + answer.text.size() + 1);
      out.append(kFailed).append(answer.text);
      break;
    case platform::Answer::Kind::rejection:
      // With `replace`, malformed UTF-8 in the message becomes replacement characters; the default
      // handler would throw here.
      out.append(kFailed).append(
          nlohmann::json(answer.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
    // `call` sends bytes answers without coming here. For other callers this branch still gives
    // well-formed JSON.
    case platform::Answer::Kind::bytes:
      out.append(kFailed).append(R"("a bytes answer has no envelope")");
      break;
  }
  out.push_back('}');
  return out;
}

// The path, label and inner path below are views into `request`, which lives until this function
// returns. Whatever outlasts it, such as a stream's or an invoke's window name, must be copied
// into a string.
void TestHost::handle(HttpRequest request, const Responder& responder) {
  if (!token_matches(request, config_.token)) return responder.send(HttpResponse::text(403, "forbidden"));
  std::string_view path = request.path();
  if (path.starts_with(kWindowPrefix)) {
    auto rest = path.substr(kWindowPrefix.size());
    // Without a second slash, `substr(0, npos)` takes the whole rest: "/w/main" gives the label
    // "main" and an empty inner path. "/w/" gives an empty label, which is refused below.
    auto slash = rest.find('/');
    std::string_view label = rest.substr(0, slash);
    if (label != app_context::kMainWindowLabel && label != app_context::kPopWindowLabel) {
      return responder.send(plain_not_found());
    }
    std::string_view inner = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    return window_route(request, label, inner, responder);
  }
  if (path.starts_with("/attachment/")) {
    // 12 is the length of "/attachment/", as 7 is that of "/theme/" below. The method is not
    // checked here: it goes to the scheme, whose answer decides.
    return responder.send(scheme(request, "attachment", path.substr(12), config_.attachment));
  }
  if (path.starts_with("/theme/")) return responder.send(scheme(request, "theme", path.substr(7), config_.theme));
  if (path == "/control/emit") return control_emit(request, responder);
  if (path == "/control/dialogs") return control_dialogs(request, responder);
  if (path == "/control/opened") return control_opened(request, responder);
  if (path == "/control/drag") return control_drag(request, responder);
  // The control routes check their own methods, so this test covers just the page files at the
  // root.
  if (request.method != "GET") return responder.send(HttpResponse::text(405, "method not allowed"));
  responder.send(page_file(request.target, false));
}

// `rest` is the path after the label's slash, undecoded and without the query.
void TestHost::window_route(const HttpRequest& request, std::string_view label, std::string_view rest,
                            const Responder& responder) {
  if (rest.starts_with("ipc/")) {
    if (request.method != "POST") return responder.send(HttpResponse::text(405, "method not allowed"));
    // Decoding comes before admission, so the authority, the comparisons in `call` and the handler
    // all see the same name. Text that cannot be decoded ends here with 400.
    auto command = app_context::percent_decode(rest.substr(4));
    if (!command) return responder.send(HttpResponse::text(400, "bad command name"));
    return call(request, label, std::move(*command), responder);
  }
  if (request.method != "GET") return responder.send(HttpResponse::text(405, "method not allowed"));
  if (rest == "init.js") {
    HttpResponse r;
    // The script has the label and the token written into it, so a stored copy could bring back
    // the token of an earlier run.
    r.with("Content-Type", "text/javascript").with("Cache-Control", "no-store");
    r.body = init_script(label, config_.token);
    return responder.send(std::move(r));
  }
  if (rest == "events") {
    HttpResponse head;
    head.with("Content-Type", "text/event-stream").with("Cache-Control", "no-store");
    head.body = ": ready\n\n";  // tells the reader the stream is attached
    // No `send` follows: the opened stream is the answer, and `events_` takes it over under an
    // owned copy of the label.
    auto stream = responder.open_stream(std::move(head));
    events_.attach(std::string(label), std::move(stream));
    return;
  }
  // The page itself, with its query: "index.html?w=pop" serves the entry document.
  std::string_view target = request.target;
  // Cut from the raw target because `rest` has lost the query. For "/w/pop/index.html?w=pop" the
  // first 3 + 3 characters go, which leaves "/index.html?w=pop" with its leading slash.
  auto page_target = target.substr(kWindowPrefix.size() + label.size());
  responder.send(page_file(page_target, true));
}

// With `documents` set, the lookup is left wholly to `serve_page_file`; without it, the path must
// first pass the stricter check below.
HttpResponse TestHost::page_file(std::string_view request_path, bool documents) const {
  if (!documents) {
    // Outside a window only exact, non-document files: no fallback to the page.
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    // "/index.html" is refused for its ending although the page has that file; "/settings" is
    // refused because no file has that exact name.
    if (config_.page->find(path) == nullptr || path.ends_with(".html")) return plain_not_found();
  }
  auto file = app_context::serve_page_file(*config_.page, policy_, request_path);
  if (!file) return HttpResponse::text(404, app_context::asset_not_found_text(request_path));
  HttpResponse r;
  r.with("Content-Type", file->content_type).with("X-Content-Type-Options", "nosniff");
  // An empty policy sends no header at all.
  if (!file->csp.empty()) r.with("Content-Security-Policy", file->csp);
  r.body.assign(file->bytes.begin(), file->bytes.end());
  return r;
}

// The order of the steps matters: admission, the opener, the listener calls, then the handler. A
// refused call therefore opens no address, uses up no listener number and never reaches the
// handler.
void TestHost::call(const HttpRequest& request, std::string_view label, std::string command,
                    const Responder& responder) {
  // A call from another site's page (its browser says so) is not the program's own.
  auto origin = request.header("origin");
  // A request without an Origin header counts as the program's own; one with the header must match
  // the configured origin exactly.
  bool own_page = !origin || *origin == config_.origin;
  auto verdict = config_.authority->admit(command, label, own_page);
  // The verdict holds either the refusal's text or a grant. Since a refusal returns here, the
  // `std::get` of the grant further down cannot throw.
  if (auto* refusal = std::get_if<std::string>(&verdict)) {
    return responder.send(json_response(envelope(platform::Answer::of_rejection(*refusal))));
  }
  // Without an opener the command goes on to the handler like any other.
  if (command == platform::kOpenUrlCommand && config_.opener) {
    return platform::opener_answer(
        *config_.opener, label, request.body,
        [responder](platform::Answer a) { responder.send(json_response(envelope(std::move(a)))); },
        config_.authority->url_scope(std::get<app_context::CommandGrant>(verdict)));
  }
  if (command == kListenKey || command == kUnlistenKey) {
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // meets the same rejection as a missing event name.
    auto args = nlohmann::json::parse(request.body, nullptr, false);
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string() ||
        !EventStreams::event_name_valid(args["event"].get<std::string>())) {
      return responder.send(json_response(envelope(platform::Answer::of_rejection(
                                       "a listener needs an event name of letters, digits, -, /, : or _"))));
    }
    // Numbers start at 1 and are shared by both windows, so no two listeners of a host get the
    // same one. Nothing is recorded here for either call, and unlisten answers null whatever
    // number it names.
    std::string value = command == kListenKey ? std::to_string(next_listener_++) : "null";
    return responder.send(json_response(envelope(platform::Answer::of_value(value))));
  }

  // One answer per call, whoever gives it: the handler's Reply, or the host
  // when no command has the name.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Only the bridge script inflates; other callers (the tests' own) get text.
  const bool packable = request.header("x-accept-envelope") == std::optional<std::string_view>("gzip");
  // Copies of this callback share `answered` through its pointer, so the one given to the handler
  // and the one kept here count as a single reply.
  auto answer = [responder, answered, packable](platform::Answer a) {
    // `exchange` returns the earlier value, so if two replies race, just the first finds false and
    // sends.
    if (answered->exchange(true)) return;
    // Returning from this branch also skips the compression below, whatever the caller accepts.
    if (a.kind == platform::Answer::Kind::bytes) {
      // The bytes themselves; the init script tells them from an envelope by their type.
      HttpResponse response;
      response.with("Content-Type", "application/octet-stream")
          .with("Cache-Control", "no-store")
          .with("X-Content-Type-Options", "nosniff");
      response.body = std::move(a.text);
      return responder.send(std::move(response));
    }
    // Read before `a` is moved into `envelope`.
    const bool secret = a.secret;
    HttpResponse response = json_response(envelope(std::move(a)));
    response.secret = secret;
    // A secret answer is never compressed: its copies would need zeroing too.
    if (packable && !secret && response.body.size() >= kGzipFrom) {
      // If packing gives nothing, the plain text goes out without the encoding header, so header
      // and body stay in step.
      if (auto packed = gzip_fast(response.body)) {
        response.body = std::move(*packed);
        response.with("X-Envelope-Encoding", "gzip");
      }
    }
    responder.send(std::move(response));
  };
  platform::Invoke invoke;
  invoke.command = command;
  invoke.window = std::string(label);
  invoke.raw = request.header("content-type") == std::optional<std::string_view>("application/octet-stream");
  // A call without a body reaches the handler as an empty JSON object. A raw call keeps its empty
  // body, since "{}" would be two bytes of data.
  invoke.body = request.body.empty() && !invoke.raw ? std::string("{}") : request.body;
  invoke.reply = answer;
  // False means that no command has this name. `invoke` has been moved away by then, so the
  // rejection uses the callback and name kept here.
  if (!config_.invoke || !config_.invoke(std::move(invoke))) {
    answer(platform::Answer::of_rejection(platform::unknown_command_text(command)));
  }
}

void TestHost::control_emit(const HttpRequest& request, const Responder& responder) {
  if (request.method != "POST") return responder.send(HttpResponse::text(405, "method not allowed"));
  auto args = nlohmann::json::parse(request.body, nullptr, false);
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string() || !args.contains("payload")) {
    return responder.send(HttpResponse::text(400, "expected {\"event\", \"payload\", \"window\"?}"));
  }
  // The parser has already refused malformed UTF-8, so `strict` has nothing to throw on.
  std::string payload = args["payload"].dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  std::string event = args["event"].get<std::string>();
  // A window that is absent or not a string sends the event to all windows.
  if (args.contains("window") && args["window"].is_string()) {
    events_.emit_to(args["window"].get<std::string>(), event, std::move(payload));
  } else {
    events_.emit(event, std::move(payload));
  }
  responder.send(json_response(R"({"ok":true,"value":null})"));
}

// The scheme's status, headers and body are taken over unchanged, so cross-origin headers are the
// scheme's business.
HttpResponse TestHost::scheme(const HttpRequest& request, std::string_view scheme, std::string_view rest,
                              const std::function<platform::SchemeAnswer(const platform::SchemeRequest&)>& answer_of) {
  // The request as the web view would hand it to the scheme: the path
  // undecoded, with its query, if any.
  platform::SchemeRequest asked{request.method, std::string(scheme) + "://localhost/" + std::string(rest), std::nullopt};
  if (request.target.find('?') != std::string::npos) asked.uri += "?" + std::string(request.query());
  if (auto origin = request.header("origin")) asked.origin = std::string(*origin);
  platform::SchemeAnswer answer = answer_of ? answer_of(asked) : platform::SchemeAnswer::not_found();
  HttpResponse r;
  r.status = answer.status;
  r.headers = std::move(answer.headers);
  r.body.assign(answer.body.begin(), answer.body.end());
  return r;
}

void TestHost::control_dialogs(const HttpRequest& request, const Responder& responder) {
  if (!config_.dialogs) return responder.send(plain_not_found());
  if (request.method == "GET") {
    nlohmann::json asked = nlohmann::json::array();
    for (const auto& r : config_.dialogs->requests()) {
      asked.push_back({{"window", r.window},
                       {"title", r.title},
                       {"extensions", r.extensions},
                       {"filterName", r.filter_name},
                       {"suggestedName", r.suggested_name}});
    }
    return responder.send(json_response(asked.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  }
  if (request.method != "POST") return responder.send(HttpResponse::text(405, "method not allowed"));
  auto args = nlohmann::json::parse(request.body, nullptr, false);
  // The whole list is checked before the first answer is queued, so ["/tmp/a.png", 1] queues
  // nothing.
  const bool shaped = args.is_object() && args.contains("answers") && args["answers"].is_array() &&
                      std::all_of(args["answers"].begin(), args["answers"].end(),
                                  [](const nlohmann::json& a) { return a.is_string() || a.is_null(); });
  if (!shaped) return responder.send(HttpResponse::text(400, "expected {\"answers\": [path | null, ...]}"));
  for (const auto& a : args["answers"]) {
    // Null becomes an empty optional, which the dialog reports as cancelled.
    config_.dialogs->script(a.is_null() ? std::nullopt : std::optional(a.get<std::string>()));
  }
  responder.send(json_response(R"({"ok":true,"value":null})"));
}

void TestHost::control_opened(const HttpRequest& request, const Responder& responder) {
  if (!config_.opener) return responder.send(plain_not_found());
  if (request.method != "GET") return responder.send(HttpResponse::text(405, "method not allowed"));
  nlohmann::json opened = nlohmann::json::array();
  for (const auto& o : config_.opener->opened()) opened.push_back({{"window", o.window}, {"url", o.url}});
  responder.send(json_response(opened.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void TestHost::control_drag(const HttpRequest& request, const Responder& responder) {
  if (request.method != "POST") return responder.send(HttpResponse::text(405, "method not allowed"));
  auto args = nlohmann::json::parse(request.body, nullptr, false);
  static constexpr std::string_view kTypes[] = {"enter", "over", "drop", "leave"};
  const auto position_ok = [](const nlohmann::json& p) {
    return p.is_null() || (p.is_object() && p.contains("x") && p["x"].is_number() && p.contains("y") && p["y"].is_number());
  };
  // The order of the checks matters: `contains` comes before each `[]`, which on a non-const
  // object would add the missing key as null.
  const bool shaped =
      args.is_object() && args.contains("type") && args["type"].is_string() &&
      std::find(std::begin(kTypes), std::end(kTypes), args["type"].get<std::string>()) != std::end(kTypes) &&
      args.contains("paths") && args["paths"].is_array() &&
      std::all_of(args["paths"].begin(), args["paths"].end(), [](const nlohmann::json& p) { return p.is_string(); }) &&
      (!args.contains("position") || position_ok(args["position"]));
  if (!shaped) {
    return responder.send(HttpResponse::text(400, R"(expected {"type": "enter"|"over"|"drop"|"leave", "paths": [...], "position"?})"));
  }
  // Built anew from three fields, so extra ones in the request do not reach the page. A missing
  // position is sent as null.
  nlohmann::json payload = {{"type", args["type"]},
                            {"paths", args["paths"]},
                            {"position", args.contains("position") ? args["position"] : nlohmann::json()}};
  std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  // Unlike `control_emit`, a missing window means "main" and not all windows.
  const std::string window =
      args.contains("window") && args["window"].is_string() ? args["window"].get<std::string>() : "main";
  events_.emit_to(window, kDragDropEvent, std::move(text));
  responder.send(json_response(R"({"ok":true,"value":null})"));
}

}  // namespace quillory::testhost
