/*
 * Hands files and folders to the desktop through GIO, blocking the calling thread. Revealing an
 * item first asks the file manager over D-Bus and falls back to opening the parent folder, while
 * the open calls go straight to the default program for the path's URI. Throughout, an empty
 * optional means success and a string says why it failed.
 */
#include "desktop/platform/gio/gio_file_handover.h"

#include <gio/gio.h>

#include <memory>

namespace quillory::platform {

namespace {

// Bounds the ShowItems call only, not the connecting before it.
constexpr int kShowItemsTimeoutMs = 5'000;

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFreeChars {
  void operator()(char* p) const { g_free(p); }
};

// Takes ownership of the error, so the text is copied out before the free; callers must not touch
// the error afterwards. A null error gives the fallback text.
std::string message_of(GError* error, const char* otherwise) {
  std::string why = error != nullptr && error->message != nullptr ? error->message : otherwise;
  if (error != nullptr) g_error_free(error);
  return why;
}

std::optional<std::string> uri_of(const std::filesystem::path& path) {
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  std::unique_ptr<char, GFreeChars> uri(g_file_get_uri(file.get()));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

std::optional<std::string> launch_default(const std::filesystem::path& path) {
  const auto uri = uri_of(path);
  if (!uri) return "the path has no address";
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &error)) return std::nullopt;
  return message_of(error, "no program opens it");
}

}  // namespace

std::optional<std::string> GioFileHandover::show_items(const std::string& uri) {
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus;
  if (bus_address_) {
    // The message-bus flag makes GIO register with the bus, without which a call to a well-known
    // name would not be routed.
    bus.reset(g_dbus_connection_new_for_address_sync(
        bus_address_->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
  } else {
    bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  }
  if (!bus) return message_of(error, "no session bus");
  // The "^as" format below reads a null-terminated array, so the closing nullptr is required.
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
      &error);
  if (reply == nullptr) return message_of(error, "the file manager did not answer");
  g_variant_unref(reply);
  return std::nullopt;
}

// When both ways fail the reasons are joined, for example "no session bus; no program opens it".
std::optional<std::string> GioFileHandover::reveal(const std::filesystem::path& item) {
  const auto uri = uri_of(item);
  if (!uri) return "the path has no address";
  const auto shown = show_items(*uri);
  if (!shown) return std::nullopt;
  // No file manager on the bus: the folder that holds the item, never the item.
  const auto parent = item.parent_path();
  // A bare name such as "notes.txt" has no parent part, so the first failure is the answer.
  if (parent.empty()) return shown;
  if (auto why = launch_default(parent)) return *shown + "; " + *why;
  return std::nullopt;
}

bool GioFileHandover::has_program_for(const std::filesystem::path& file) {
  // A name the type database does not know guesses as the type of every
  // unknown file, which a catch-all program may take: that is no program
  // registered for this file's type.
  gboolean uncertain = FALSE;
  // Guesses from the name alone: no data is passed, so the file is not read.
  std::unique_ptr<char, GFreeChars> type(g_content_type_guess(file.c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain || g_content_type_is_unknown(type.get())) return false;
  std::unique_ptr<GAppInfo, ObjectUnref> app(g_app_info_get_default_for_type(type.get(), FALSE));
  return app != nullptr;
}

std::optional<std::string> GioFileHandover::open_file(const std::filesystem::path& file) {
  return launch_default(file);
}

std::optional<std::string> GioFileHandover::open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is refused. A missing path is
  // refused too, and the error code keeps the check from throwing.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) return "not a folder";
  return launch_default(folder);
}

}  // namespace quillory::platform
