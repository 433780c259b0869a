/*
 * Serves the four custom URI schemes of a web context, with every response built by finish(). Page
 * requests are answered inside their handler. Attachment and theme requests are copied into a
 * SchemeJob, run on a GTask worker thread and are finished back in the context that started them.
 * Ipc requests either collect held bytes at once or go to bridge_dispatch with a Reply that may be
 * called later; an IpcResponder keeps the request alive until then. The handlers hold plain
 * pointers into the SchemeSetup given at registration.
 */
#include "desktop/platform/gtk/uri_schemes.h"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/gtk/answer_envelope.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/scheme_origins.h"

namespace quillory::platform::gtk {

namespace {

// Borrows `request` and `body`: the stream takes its own reference on the bytes, so each caller
// still releases the one it created.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces the response's own headers, so it carries the
  // type as well; without it WebKit refuses style sheets and module scripts.
  if (!content_type.empty()) soup_message_headers_replace(h, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  // The response takes ownership of `h`, which is why it is not released below with the other two
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Separates the type from the other headers because finish() writes Content-Type itself; left in
// the list, it would be appended a second time. The name is compared exactly, and the last of
// several types wins.
void finish_answer(WebKitURISchemeRequest* request, SchemeAnswer& answer) {
  std::string type;
  std::vector<std::pair<std::string, std::string>> rest;
  for (auto& [name, value] : answer.headers) {
    if (name == "Content-Type") {
      type = value;
    } else {
      rest.emplace_back(name, value);
    }
  }
  GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
  finish(request, answer.status, type, rest, body);
  g_bytes_unref(body);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* setup = static_cast<SchemeSetup*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageFile> file;
  // WebKit calls this handler from C code, which an exception must not unwind through. A throwing
  // source is logged and then gets the same 404 as an absent source or an unknown path, because
  // `file` stays empty.
  try {
    if (setup->pages) file = setup->pages(path ? path : "/");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the page file %s could not be served: %s\n", path ? path : "/", e.what());
  }
  if (!file) {
    const std::string text = std::string("asset not found: ") + (path ? path : "/");
    GBytes* body = g_bytes_new(text.data(), text.size());
    finish(request, 404, "text/plain", {{"Cache-Control", "no-store"}}, body);
    g_bytes_unref(body);
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers = {{"X-Content-Type-Options", "nosniff"}};
  if (!file->csp.empty()) headers.emplace_back("Content-Security-Policy", csp_with_scheme_origins(file->csp));
  GBytes* body = g_bytes_new(file->bytes.data(), file->bytes.size());
  finish(request, 200, file->content_type, headers, body);
  g_bytes_unref(body);
}

// Owned by the GTask as its task data. The worker writes `answer` before it returns the task and
// serve_done reads it only afterwards, so no lock is needed. `server` is borrowed from the
// SchemeSetup.
struct SchemeJob {
  const SchemeServer* server;
  SchemeRequest request;
  SchemeAnswer answer = SchemeAnswer::not_found();
};

void serve_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<SchemeJob*>(data);
  try {
    // With no server set, the job keeps the not_found answer it was created with.
    if (*job->server) job->answer = (*job->server)(job->request);
  } catch (...) {
    // Every failure of these schemes is the same empty 404.
    job->answer = SchemeAnswer::not_found();
  }
  // TRUE is returned after a failure too, since the outcome travels in job->answer; this call only
  // gets serve_done scheduled.
  g_task_return_boolean(task, TRUE);
}

// Runs in the main context where the task was created, not on the worker, so it may touch WebKit
// objects. The job still belongs to the task and is not deleted here; the reference released is
// the one on_async_request took.
void serve_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* job = static_cast<SchemeJob*>(g_task_get_task_data(G_TASK(result)));
  finish_answer(request, job->answer);
  g_object_unref(request);
}

// Copies method, URI and origin into the job up front, so that the worker never touches the WebKit
// request. `data` points at the one server this scheme was registered with.
void on_async_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* job = new SchemeJob{static_cast<const SchemeServer*>(data), {}, SchemeAnswer::not_found()};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  job->request.method = method ? method : "GET";
  job->request.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(h, "Origin")) job->request.origin = origin;
  }
  // The extra reference keeps the request alive while the worker runs; serve_done gives it back.
  GTask* task = g_task_new(nullptr, nullptr, serve_done, g_object_ref(request));
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<SchemeJob*>(p); });
  g_task_run_in_thread(task, serve_in_thread);
  // The running task holds a reference of its own, so dropping ours does not end it. The job is
  // deleted when the last reference goes, after serve_done.
  g_object_unref(task);
}

// 64 MiB, or 67108864 bytes; a body of exactly this size is still accepted.
constexpr gsize kRawBodyCap = 64u << 20;

// The whole POST body, or none when it is missing, unreadable or too large.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return std::nullopt;
  std::string body;
  char chunk[64 * 1024];
  bool ok = true;
  for (;;) {
    gsize got = 0;
    // Blocks until the chunk is full or the stream ends, so a short count means the end. A body of
    // 150000 bytes arrives as 65536, 65536 and 18928, and the last one stops the loop; an exact
    // multiple of the chunk size takes one more read that yields 0.
    if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &got, nullptr, nullptr)) {
      ok = false;
      break;
    }
    body.append(chunk, got);
    // Checked after each chunk, so memory use passes the cap by at most one chunk before the body
    // is refused.
    if (body.size() > kRawBodyCap) {
      ok = false;
      break;
    }
    if (got < sizeof chunk) break;
  }
  g_object_unref(stream);
  if (!ok) return std::nullopt;
  return body;
}

// An ipc response: an envelope, or a bytes answer's bytes; only the page's
// origin may read it.
void finish_ipc(WebKitURISchemeRequest* request, int status, bool raw, GBytes* body) {
  finish(request, status, raw ? "application/octet-stream" : "application/json",
         {{"Cache-Control", "no-store"},
          {"X-Content-Type-Options", "nosniff"},
          {"Access-Control-Allow-Origin", std::string(kPageOrigin)}},
         body);
}

// "GET ipc://localhost/answer/<token>": the bytes answer the token stands
// for, looked up only among the asking window's own, and only once.
constexpr std::string_view kAnswerPath = "/answer/";

void collect_answer(WebKitURISchemeRequest* request, BridgeHost& host, std::string_view token) {
  const char* uri = webkit_web_view_get_uri(host.view);
  std::optional<std::string> bytes;
  // The address is checked before the lookup, so a view that is not showing a page gets the 404
  // without collect() being called for the token.
  if (uri != nullptr && is_page_url(uri)) bytes = host.held->collect(token);
  GBytes* body = bytes ? g_bytes_new(bytes->data(), bytes->size()) : g_bytes_new(nullptr, 0);
  // The status follows from whether there was an answer, not from its length: a held answer of
  // zero bytes is a 200.
  finish_ipc(request, bytes ? 200 : 404, bytes.has_value(), body);
  g_bytes_unref(body);
}

// Finishes an ipc request once, on the main thread, with the envelope (or,
// for a bytes answer, the bytes).
class IpcResponder {
 public:
  explicit IpcResponder(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  IpcResponder(const IpcResponder&) = delete;
  IpcResponder& operator=(const IpcResponder&) = delete;
  ~IpcResponder() {
    // The last Reply copy may be dropped on another thread, so the release is posted to the main
    // one. The lambda captures the pointer itself, because this object is gone by the time it
    // runs.
    run_on_main([request = request_] { g_object_unref(request); });
  }
  void answer(Answer a, const std::shared_ptr<IpcResponder>& self) {
    // The atomic exchange lets the first answer win, even when two threads answer together; later
    // ones are dropped silently.
    if (answered_.exchange(true)) return;
    // A bytes answer is the response body itself; the init script tells it
    // from an envelope by its type.
    const bool raw = a.kind == Answer::Kind::bytes;
    std::shared_ptr<GBytes> body(raw ? g_bytes_new(a.text.data(), a.text.size()) : answer_envelope_bytes(a),
                                 g_bytes_unref);
    // `self` keeps the responder, and with it the request, alive until the posted call has run.
    // The status is 200 for rejections too, since they are told in the envelope.
    run_on_main([self, body, raw] { finish_ipc(self->request_, 200, raw, body.get()); });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* setup = static_cast<SchemeSetup*>(data);
  auto responder = std::make_shared<IpcResponder>(request);
  // Each copy of the Reply shares the responder, so the request lives as long as anyone could
  // still answer it.
  const Reply reply = [responder](Answer a) { responder->answer(a, responder); };
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  BridgeHost* host = setup->host_of ? setup->host_of(webkit_uri_scheme_request_get_web_view(request)) : nullptr;
  if (host != nullptr && method != nullptr && std::string_view(method) == "GET" && path != nullptr &&
      std::string_view(path).starts_with(kAnswerPath)) {
    // Finishes the request directly, so `reply` must not be used on this path: the responder does
    // not know that the request was answered.
    collect_answer(request, *host, std::string_view(path).substr(kAnswerPath.size()));
    return;
  }
  if (host == nullptr || method == nullptr || std::string_view(method) != "POST" || path == nullptr || path[0] != '/') {
    reply(Answer::of_rejection("the request is not a command call"));
    return;
  }
  // "/plugin%3Awindow%7Cclose" becomes "plugin:window|close". An escaped slash or a malformed
  // escape gives null, which turns into an empty command and is rejected below.
  gchar* decoded = g_uri_unescape_string(path + 1, "/");
  const std::string command = decoded != nullptr ? decoded : "";
  g_free(decoded);
  auto body = read_body(request);
  if (command.empty() || !body) {
    reply(Answer::of_rejection("the raw arguments of " + command + " could not be read"));
    return;
  }
  bridge_dispatch(*host, command, std::move(*body), true, reply);
}

}  // namespace

// Attachment and theme share one handler and differ only in the server address passed as data.
// These addresses are kept without a destroy notification, so `setup` must not be moved while the
// context is in use.
void register_schemes(WebKitWebContext* context, SchemeSetup& setup) {
  const std::string page(kPageScheme);
  const std::string attachment(kAttachmentScheme);
  const std::string theme(kThemeScheme);
  webkit_web_context_register_uri_scheme(context, page.c_str(), on_page_request, &setup, nullptr);
  webkit_web_context_register_uri_scheme(context, attachment.c_str(), on_async_request, &setup.attachment, nullptr);
  webkit_web_context_register_uri_scheme(context, theme.c_str(), on_async_request, &setup.theme, nullptr);
  const std::string ipc(kIpcScheme);
  webkit_web_context_register_uri_scheme(context, ipc.c_str(), on_ipc_request, &setup, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string* scheme : {&page, &attachment, &theme, &ipc}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
  }
}

}  // namespace quillory::platform::gtk
