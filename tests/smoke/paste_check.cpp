// HTML pasted from another program into a real WebKitGTK web view: a second
// X client (clipboard-peer) owns the clipboard with <xmp> markup as
// text/html; the web view pastes it into a page that reads it the way the
// editor does, before and after the page's own raw_text.js mends it:
//   WebKit hands the <xmp>'s text over escaped (what the mend undoes), so it
//   reads as entities without the mend and as the literal text with it;
//   raw_text.js knows this engine for one that escapes.
// usage: paste-check CLIPBOARD-PEER RAW-TEXT-JS; run under Xvfb (-noreset) in
// a private D-Bus session.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/smoke/check_lines.h"
#include "tests/smoke/peer_process.h"

namespace fs = std::filesystem;
using quillory::smoke::expect;
using quillory::smoke::failures;

namespace {

constexpr const char* kPasted = "<meta charset=\"utf-8\"><xmp><img src=x onerror=alert(1)> &amp; more</xmp>";
constexpr const char* kLiteral = "<img src=x onerror=alert(1)> &amp; more";
constexpr const char* kEntities = "&lt;img src=x onerror=alert(1)&gt; &amp;amp; more";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The module as a classic script: its exports become globals.
std::string as_script(std::string source) {
  for (std::size_t at = source.find("export "); at != std::string::npos; at = source.find("export ", at)) {
    source.erase(at, 7);
  }
  return source;
}

// The editor reads pasted HTML by parsing it into a template; what it then
// holds as text is what the note would store.
std::string page(const std::string& script) {
  return "<html><body><div id=e contenteditable style='width:400px;height:200px'>x</div><script>" + script +
         R"(
const read = (html) => { const t = document.createElement('template'); t.innerHTML = html; return t.content.textContent; };
const field = document.getElementById('e');
field.focus();
field.addEventListener('paste', (event) => {
  event.preventDefault();
  const html = event.clipboardData.getData('text/html');
  document.title = ['pasted', pasteEscapesRawText(), read(html), read(unescapeRawText(html))].join('\u001f');
});
</script></body></html>)";
}

std::vector<std::string> fields;

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || !g_str_has_prefix(title, "pasted\x1f")) return;
  std::string rest = title;
  for (std::size_t at = rest.find('\x1f'); at != std::string::npos; at = rest.find('\x1f')) {
    fields.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  fields.push_back(rest);
  gtk_main_quit();
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_widget_grab_focus(GTK_WIDGET(view));
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CLIPBOARD-PEER RAW-TEXT-JS\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  const fs::path dir = fs::temp_directory_path() / ("quillory-paste-check-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pasted.html", std::ios::binary) << kPasted;
  const std::string script = as_script(read_file(argv[2]));
  expect(script.find("function unescapeRawText") != std::string::npos, "the page's raw-text mend is read");

  quillory::smoke::PeerProcess owner(argv[1], {"target", "text/html", (dir / "pasted.html").string()});
  expect(owner.line().rfind("ready", 0) == 0, "another program owns the clipboard with text/html");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  gtk_widget_show_all(window);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(script).c_str(), "https://paste-check.invalid/");
  const guint limit = g_timeout_add_seconds(60, [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  g_source_remove(limit);

  expect(fields.size() == 4, "the page was pasted into");
  if (fields.size() == 4) {
    expect(fields[1] == "true", "this engine is known for one that escapes raw text on paste");
    expect(fields[2] == kEntities, "WebKit hands the <xmp>'s text over escaped: " + fields[2]);
    expect(fields[3] == kLiteral, "mended, it reads as the literal text: " + fields[3]);
  }
  gtk_widget_destroy(window);
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
