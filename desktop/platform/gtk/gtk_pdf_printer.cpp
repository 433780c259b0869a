/*
 * Renders a served document in an offscreen web view and hands back the printed PDF as bytes.
 * render builds a Render on the main loop and loads the address; on_richpdf_request serves it,
 * on_load_changed starts print, and print_to_file runs the job whose result on_print_finished
 * reads back. Render::finish is where these paths end, and it sends at most one outcome. A Render
 * stays in the Shared map until close or the destructor takes it to destroy_render, so finishing a
 * job does not free it.
 */
#include "desktop/platform/gtk/gtk_pdf_printer.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "desktop/platform/gtk/file_printer.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/wiping_bytes.h"

namespace quillory::platform::gtk {

namespace {
// 128 MiB, the most fd_read_all may read back.
constexpr std::size_t kPdfMaxBytes = 134'217'728;
}  // namespace

// Main-loop state: the render windows by label and their web views.
struct GtkPdfPrinter::Shared {
  PdfServe serve;
  WebKitWebContext* context = nullptr;  // private, ephemeral; only "richpdf"
  std::map<std::string, Render*, std::less<>> renders;
  // Lets a request be matched to its label by the view that sent it.
  std::map<WebKitWebView*, std::string> labels;
};

struct GtkPdfPrinter::Render {
  std::weak_ptr<Shared> shared;
  std::string label;
  std::string url;
  PdfDone done;
  // Set by the first finished load and never cleared, so one render prints once.
  bool printing = false;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* operation = nullptr;
  std::string folder;  // the private folder of the print file, once made
  std::string file;
  // Held only by the render: a printer search still running when the render
  // is closed finds it expired.
  std::shared_ptr<void> alive = std::make_shared<int>(0);

  // Sends the outcome once; the print file and its folder go whatever it is.
  void finish(std::optional<std::vector<std::uint8_t>> pdf) {
    // The file goes first, because rmdir removes only an empty folder.
    if (!file.empty()) {
      ::unlink(file.c_str());
      file.clear();
    }
    if (!folder.empty()) {
      ::rmdir(folder.c_str());
      folder.clear();
    }
    if (done) {
      // The callback is taken out before it runs, so a nested finish finds none. Nothing after the
      // call touches the render, which the callback may have closed.
      auto send = std::move(done);
      done = nullptr;
      send(std::move(pdf));
    } else if (pdf) {
      // Nobody is left to take the document, so its bytes are zeroed, the spare capacity included.
      secret_wipe(pdf->data(), pdf->capacity());
    }
  }
};

namespace {

using Render = GtkPdfPrinter::Render;

// The document goes to WebKit without a copy, and is zeroed when WebKit
// lets it go.
void finish_response(WebKitURISchemeRequest* request, SchemeAnswer& answer) {
  // Read before the next line takes the body away.
  const auto size = static_cast<gint64>(answer.body.size());
  GBytes* body = wiping_bytes_take(answer.body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // WebKit holds its own references by now; these are ours.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void on_richpdf_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& shared = *static_cast<std::shared_ptr<GtkPdfPrinter::Shared>*>(data);
  // The label comes from the web view that asked, never from the address.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto found = shared->labels.find(view);
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  // A view that is no render's asks with no label: the handler's own 404,
  // with its fixed headers.
  SchemeAnswer answer = SchemeAnswer::not_found();
  // Without a serve function the prepared 404 stands.
  if (shared->serve) answer = shared->serve(found != shared->labels.end() ? found->second : std::string(), r);
  finish_response(request, answer);
}

// TRUE tells WebKit that the decision was made here, so its default does not apply.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* render = static_cast<Render*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);  // the answer to a navigation let through below
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {  // new windows
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The comparison is on the exact text, so the address given to render must be spelled as WebKit
  // reports it, or the document itself is refused.
  if (uri != nullptr && render->url == uri) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* render = static_cast<Render*>(data);
  std::optional<std::vector<std::uint8_t>> pdf;
  const UniqueFd fd(::open(render->file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // Anything but a regular file, complete within the limit and starting with "%PDF-", ends as no
  // result.
  if (fd.ok() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<std::uint8_t> bytes;
    if (fd_read_all(fd.get(), static_cast<std::size_t>(st.st_size), kPdfMaxBytes, bytes) == FdReadEnd::whole &&
        bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0) {
      pdf = std::move(bytes);
    } else {
      // A partial read may already hold document text.
      secret_wipe(bytes.data(), bytes.capacity());
    }
  }
  render->finish(std::move(pdf));
}

// WebKit emits "finished" after "failed". By then finish has cleared the file name, so the open in
// on_print_finished fails and its own finish has no callback left to call.
void on_print_failed(WebKitPrintOperation*, GError*, gpointer data) { static_cast<Render*>(data)->finish(std::nullopt); }

void print_to_file(Render* render, const std::string& printer) {
  gchar* uri = g_filename_to_uri(render->file.c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // The settings copy the address, so it can be freed at once.
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  render->operation = webkit_print_operation_new(render->view);
  webkit_print_operation_set_print_settings(render->operation, settings);
  g_object_unref(settings);
  // Connected before the print call so that no outcome is missed.
  g_signal_connect(render->operation, "finished", G_CALLBACK(on_print_finished), render);
  g_signal_connect(render->operation, "failed", G_CALLBACK(on_print_failed), render);
  webkit_print_operation_print(render->operation);
}

void print(Render* render) {
  gchar* folder = g_dir_make_tmp("quillory-pdf-XXXXXX", nullptr);  // 0700
  if (folder == nullptr) {
    render->finish(std::nullopt);
    return;
  }
  render->folder = folder;
  g_free(folder);
  render->file = render->folder + "/export.pdf";
  // The file exists, private, before the printer writes into it.
  const int fd = ::open(render->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The file is not ours if creating it failed: with the name cleared, finish leaves it alone
    // and removes only the folder.
    render->file.clear();
    render->finish(std::nullopt);
    return;
  }
  ::close(fd);
  // The printer is looked up first; the render may be closed meanwhile.
  find_file_printer([render, alive = std::weak_ptr<void>(render->alive)](std::optional<std::string> printer) {
    // Checked before `render` is touched, since destroy_render may have deleted it.
    if (alive.expired()) return;
    if (!printer) {
      render->finish(std::nullopt);
      return;
    }
    print_to_file(render, *printer);
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* render = static_cast<Render*>(data);
  if (event != WEBKIT_LOAD_FINISHED || render->printing) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || render->url != uri) return;
  render->printing = true;  // a reload prints nothing
  print(render);
}

void destroy_render(Render* render) {
  // The operation may live on in WebKit, so its handlers must go before the render they point to
  // is deleted.
  if (render->operation != nullptr) {
    g_signal_handlers_disconnect_by_data(render->operation, render);
    g_object_unref(render->operation);
  }
  if (render->view != nullptr) g_signal_handlers_disconnect_by_data(render->view, render);
  if (render->window != nullptr) gtk_widget_destroy(render->window);
  // A render closed early still answers: its caller gets no document, and a half-made print file
  // is removed.
  render->finish(std::nullopt);
  delete render;
}

}  // namespace

GtkPdfPrinter::GtkPdfPrinter(PdfServe serve) : shared_(std::make_shared<Shared>()) {
  shared_->serve = std::move(serve);
}

GtkPdfPrinter::~GtkPdfPrinter() {
  // The work keeps its own hold on the state, so it can run after the printer itself is gone.
  run_on_main([shared = shared_] {
    for (auto& [label, render] : shared->renders) destroy_render(render);
    shared->renders.clear();
    shared->labels.clear();
  });
}

bool GtkPdfPrinter::render(const std::string& label, const std::string& url, PdfDone done) {
  auto built = on_loop<bool>([shared = shared_, label, url, done = std::move(done)]() mutable -> ShellResult<bool> {
    if (shared->context == nullptr) {
      shared->context = webkit_web_context_new_ephemeral();
      // The context keeps the state it serves from; both last as long as
      // the process, like the shell's other web contexts.
      webkit_web_context_register_uri_scheme(shared->context, "richpdf", on_richpdf_request,
                                             new std::shared_ptr<Shared>(shared),
                                             [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
    }
    auto* render = new Render{shared, label, url, std::move(done)};
    render->window = gtk_offscreen_window_new();
    render->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(shared->context));
    if (render->window == nullptr || render->view == nullptr) {
      // The failure is reported by the return value, so destroy_render must not call the callback
      // as well.
      render->done = nullptr;
      destroy_render(render);
      return false;
    }
    WebKitSettings* settings = webkit_web_view_get_settings(render->view);
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(render->window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(render->window), 1024, 768);
    gtk_container_add(GTK_CONTAINER(render->window), GTK_WIDGET(render->view));
    g_signal_connect(render->view, "decide-policy", G_CALLBACK(on_decide_policy), render);
    g_signal_connect(render->view, "load-changed", G_CALLBACK(on_load_changed), render);
    // An offscreen window renders without ever being mapped on a screen.
    gtk_widget_show_all(render->window);
    shared->renders.insert_or_assign(label, render);
    // Must be in place before the load starts, or the first request would find no label for its
    // view.
    shared->labels[render->view] = label;
    webkit_web_view_load_uri(render->view, url.c_str());
    return true;
  });
  // False also when on_loop brought back no value.
  return built && *built;
}

void GtkPdfPrinter::close(std::string_view label) {
  run_on_main([shared = shared_, label = std::string(label)] {
    auto found = shared->renders.find(label);
    if (found == shared->renders.end()) return;
    Render* render = found->second;
    shared->renders.erase(found);
    // render->view is needed as the key, so this comes before destroy_render deletes the render.
    shared->labels.erase(render->view);
    destroy_render(render);
  });
}

}  // namespace quillory::platform::gtk
