// Stand-ins for the desktop's session services, written for the tests: a
// StatusNotifierWatcher that records which tray items register, and a
// notification server that records the summary of every Notify. Both live
// on a thread of their own with their own bus connection, so the program
// under test reaches them as it would reach the real ones. A small menu
// reader reads a registered item's menu (com.canonical.dbusmenu GetLayout)
// and chooses entries (Event "clicked").
// Threads: every member may be called from any thread.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillory::check {

struct TrayEntryView {
  int id = 0;
  std::string label;
  bool enabled = true;
  bool separator = false;
};

class SessionServices {
 public:
  SessionServices();
  ~SessionServices();
  SessionServices(const SessionServices&) = delete;
  SessionServices& operator=(const SessionServices&) = delete;

  // True once both names are owned.
  [[nodiscard]] bool ready() const;
  // The bus name and object path of the first registered item.
  [[nodiscard]] std::optional<std::pair<std::string, std::string>> item() const;
  [[nodiscard]] std::vector<std::string> notifications() const;

  // The item's menu, read through a bus connection of the caller's own.
  [[nodiscard]] std::optional<std::vector<TrayEntryView>> menu() const;
  [[nodiscard]] bool click(int id) const;

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* name,
                               GError**, gpointer data);
  void run();
  [[nodiscard]] std::optional<std::string> menu_path() const;

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  int owned_ = 0;
  std::optional<std::pair<std::string, std::string>> item_;
  std::vector<std::string> notifications_;
};

}  // namespace quillory::check
