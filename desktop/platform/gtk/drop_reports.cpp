/*
 * Listens to a web view's drag signals beside its own handlers and turns them into enter, over,
 * leave and drop payloads for deliver_. The paths come with the text/uri-list data, which arrives
 * apart from the motion, so nothing is reported for a drag until on_data has read at least one
 * usable path. The state kept between signals describes a single drag, and reset clears it when
 * that drag ends or another begins.
 */
#include "desktop/platform/gtk/drop_reports.h"

#include <algorithm>

#include "core/json/json_writer.h"

namespace quillory::platform::gtk {

std::vector<std::string> uri_list_paths(std::string_view uri_list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < uri_list.size()) {
    std::size_t end = uri_list.find('\n', start);
    if (end == std::string_view::npos) end = uri_list.size();
    std::string line(uri_list.substr(start, end - start));
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(line.c_str(), &host, nullptr);
    const bool local = path != nullptr && (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0);
    // The paths end up in JSON strings, so a name that is not valid UTF-8 is dropped.
    if (local && g_utf8_validate(path, -1, nullptr)) out.emplace_back(path);
    g_free(host);
    g_free(path);
  }
  return out;
}

DropReports::DropReports(WebKitWebView* view, std::function<void(const std::string& payload)> deliver)
    : view_(view), deliver_(std::move(deliver)) {
  // Connected before the view's own handlers run, and never stopping them.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
}

DropReports::~DropReports() {
  // A pending idle call holds a bare pointer to this object and must go with it.
  if (leave_source_ != 0) g_source_remove(leave_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void DropReports::report(std::string_view type, bool with_position) {
  JsonWriter w;
  w.begin_object();
  w.key("type");
  w.string(type);
  w.key("paths");
  w.begin_array();
  for (const auto& p : paths_) w.string(p);
  w.end_array();
  w.key("position");
  if (with_position) {
    // GTK gives the pointer in the view's logical pixels; the page takes a
    // drop's position in device pixels and divides by its pixel ratio.
    const std::int64_t scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
    w.begin_object();
    w.key("x");
    // At a scale of 2, x 100 is reported as 200; widening first keeps the product from overflowing
    // an int.
    w.number(static_cast<std::int64_t>(x_) * scale);
    w.key("y");
    w.number(static_cast<std::int64_t>(y_) * scale);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  if (deliver_) deliver_(w.take());
}

void DropReports::reset() {
  drag_ = nullptr;
  paths_.clear();
  entered_ = false;
  dropping_ = false;
}

gboolean DropReports::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* r = static_cast<DropReports*>(self);
  if (r->leave_source_ != 0) {  // left and came back within the same turn
    g_source_remove(r->leave_source_);
    r->leave_source_ = 0;
  }
  // A new context means a new drag, so the paths of the last one must not carry over.
  if (r->drag_ != context) {
    r->reset();
    r->drag_ = context;
  }
  r->x_ = x;
  r->y_ = y;
  if (r->entered_) r->report("over", true);
  return FALSE;
}

void DropReports::on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                          gpointer self) {
  auto* r = static_cast<DropReports*>(self);
  // Before a drag's first motion and after its reset drag_ does not match, so such data is
  // ignored.
  if (context != r->drag_ || data == nullptr) return;
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  const bool uri_list = target != nullptr && std::string_view(target) == "text/uri-list";
  g_free(target);
  if (!uri_list) return;
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (bytes == nullptr || length <= 0) return;
  auto paths = uri_list_paths(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  if (paths.empty()) return;
  r->paths_ = std::move(paths);
  // Data can arrive more than once in a drag; enter is reported for the first usable list, later
  // ones just replace the paths.
  if (!r->entered_) {
    r->entered_ = true;
    r->report("enter", false);
  }
  // on_drop came first and was waiting for this list; x_ and y_ still hold the place of the drop.
  if (r->dropping_) {
    r->report("drop", true);
    r->reset();
  }
}

gboolean DropReports::leave_now(gpointer self) {
  auto* r = static_cast<DropReports*>(self);
  // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here and nobody removes it a
  // second time.
  r->leave_source_ = 0;
  if (r->dropping_) return G_SOURCE_REMOVE;  // the drop says it
  if (r->entered_) r->report("leave", false);
  r->reset();
  return G_SOURCE_REMOVE;
}

void DropReports::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  // GTK says "leave" just before a drop as well: wait one turn to tell them apart.
  auto* r = static_cast<DropReports*>(self);
  if (r->leave_source_ == 0) r->leave_source_ = g_idle_add(leave_now, r);
}

gboolean DropReports::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* r = static_cast<DropReports*>(self);
  // The pending leave belongs to this drop; left to run, it could clear the paths or report a
  // leave.
  if (r->leave_source_ != 0) {
    g_source_remove(r->leave_source_);
    r->leave_source_ = 0;
  }
  if (context != r->drag_) return FALSE;
  r->x_ = x;
  r->y_ = y;
  if (r->entered_) {
    r->report("drop", true);
    // With drag_ cleared, data that arrives later for this drop cannot report it twice.
    r->reset();
  } else {
    r->dropping_ = true;  // the file list arrives with the drop's own data
  }
  return FALSE;
}

}  // namespace quillory::platform::gtk
