// Files dragged from the desktop over a window, reported to its page as the
// page's "quillory:drag-drop" event {type: "enter" | "over" | "drop" |
// "leave", paths, position}: "enter" once the dragged file list is known,
// "over" as the pointer moves, "drop" when the files are let go, "leave" when
// the drag leaves without a drop. Position is {x, y} in device pixels: the
// view's logical pixels times its scale factor, which is the page's pixel
// ratio ("enter" and "leave" carry none).
//
// The web view keeps its own drag and drop: the reports only watch the
// "text/uri-list" data it asks for. Paths follow the rule of dialog answers:
// a file: URI with no host or "localhost" gives its percent-decoded absolute
// path; any other URI, and a path that is not valid UTF-8, is left out.
//
// Main thread only; `deliver` gets each report's JSON text.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform::gtk {

inline constexpr std::string_view kDragDropEvent = "quillory:drag-drop";

// The local paths of a "text/uri-list" text, in order.
[[nodiscard]] std::vector<std::string> uri_list_paths(std::string_view uri_list);

class DropReports {
 public:
  DropReports(WebKitWebView* view, std::function<void(const std::string& payload)> deliver);
  ~DropReports();
  DropReports(const DropReports&) = delete;
  DropReports& operator=(const DropReports&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self);
  static gboolean leave_now(gpointer self);
  void report(std::string_view type, bool with_position);
  void reset();

  WebKitWebView* view_;
  std::function<void(const std::string&)> deliver_;
  GdkDragContext* drag_ = nullptr;  // the drag under way (not held)
  std::vector<std::string> paths_;
  bool entered_ = false;
  bool dropping_ = false;
  int x_ = 0;
  int y_ = 0;
  guint leave_source_ = 0;
};

}  // namespace quillory::platform::gtk
