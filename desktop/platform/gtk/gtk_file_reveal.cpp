// FileManager1 over GDBus, the folder's file: address through GIO.
#include "desktop/platform/gtk/gtk_file_reveal.h"

#include <filesystem>
#include <memory>

#include <gio/gio.h>

namespace quillory::platform::gtk {
namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// Returns nothing on success, otherwise the reason as text.
std::optional<std::string> folder_open(const std::string& folder) {
  // A path that names a file stops here, before a default program could be started for it.
  if (!std::filesystem::is_directory(folder)) return "not a folder";
  std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!uri) return "the folder has no address";
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
    std::unique_ptr<GError, ErrorFree> error(raw);
    return error ? std::string(error->message) : std::string("the folder could not be opened");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> GtkFileReveal::open_folder(const std::string& folder) { return folder_open(folder); }

std::optional<std::string> GtkFileReveal::show_file(const std::string& file) {
  std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (uri) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    // A missing session bus is not reported as an error; the folder is opened instead.
    if (raw) g_error_free(raw);
    if (bus) {
      const gchar* uris[] = {uri.get(), nullptr};
      // GLib wants the error pointer null on entry, and the earlier error has been freed.
      raw = nullptr;
      // "^as" takes the null-terminated array as a string list. The call waits at most 5000 ms for
      // the file manager.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
      g_object_unref(bus);
      if (raw) g_error_free(raw);
      if (reply) {
        g_variant_unref(reply);
        return std::nullopt;
      }
    }
  }
  // Reached when a step above failed: for "/tmp/a/b.txt" this opens "/tmp/a".
  return folder_open(std::filesystem::path(file).parent_path().string());
}

}  // namespace quillory::platform::gtk
