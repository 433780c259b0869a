/*
 * Plays the tray watcher and the notification server on a service thread, and a tray's menu client
 * on the calling thread. The constructor starts the thread; run() opens a bus connection,
 * registers both objects, requests their names and dispatches calls to on_call and on_property
 * until the destructor quits the loop. Those callbacks share item_ and notifications_ with the
 * const readers under mutex_. menu() and click() start from the registered item, ask it for its
 * menu's path and call that object over a short-lived connection.
 */
#include "tests/desktop_services/session_services.h"

#include <chrono>

namespace quillory::check {

namespace {

// run() picks the interfaces out of this text by position, the watcher first and the notifications
// second, so their order matters. GDBus checks incoming arguments against these signatures before
// on_call runs, so on_call unpacks them without testing types.
constexpr const char* kXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)XML";

// Opens a private connection instead of the process-wide one that g_bus_get_sync shares, so
// closing it disturbs no other user. The MESSAGE_BUS flag makes GDBus say Hello to the bus, which
// gives the connection its unique name. Returns null on failure; otherwise the caller owns the
// reference.
GDBusConnection* own_connection() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return c;
}

// Takes a dbusmenu node of type (ia{sv}av): id, properties, children. Only direct children are
// added to out; submenus are not entered. Each child arrives wrapped in a variant, hence the
// unboxing before its fields are read.
void read_entries(GVariant* layout, std::vector<TrayEntryView>& out) {
  GVariant* children = g_variant_get_child_value(layout, 2);
  const gsize n = g_variant_n_children(children);
  for (gsize i = 0; i < n; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    TrayEntryView e;
    g_variant_get_child(child, 0, "i", &e.id);
    GVariant* props = g_variant_get_child_value(child, 1);
    // The "&s" format lends a pointer into props, so label and type are copied before props is
    // released. A property the item leaves out keeps the TrayEntryView default.
    const gchar* s = nullptr;
    if (g_variant_lookup(props, "label", "&s", &s)) e.label = s;
    if (g_variant_lookup(props, "type", "&s", &s)) e.separator = std::string(s) == "separator";
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) e.enabled = enabled != FALSE;
    g_variant_unref(props);
    out.push_back(e);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
}

}  // namespace

SessionServices::SessionServices() {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
}

SessionServices::~SessionServices() {
  g_main_loop_quit(loop_);
  // The thread uses the loop, the context and this object until run() returns, so nothing is
  // released before the join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void SessionServices::run() {
  // GDBus delivers a registered object's calls to the context that is the thread's default at
  // registration, so this push has to come before the registrations below; otherwise loop_ would
  // not dispatch them.
  g_main_context_push_thread_default(context_);
  GDBusConnection* bus = own_connection();
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable{&SessionServices::on_call, &SessionServices::on_property, nullptr, {}};
  if (bus != nullptr && node != nullptr) {
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[1], &vtable, this, nullptr,
                                      nullptr);
    // The names are requested after the objects are registered, so a client that sees a name
    // appear finds its object already there.
    for (const char* name : {"org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"}) {
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (r != nullptr) {
        std::lock_guard lock(mutex_);
        ++owned_;
        g_variant_unref(r);
      }
    }
  }
  g_main_loop_run(loop_);
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context_);
}

void SessionServices::on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                              const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SessionServices*>(data);
  const std::string m(method);
  if (m == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // An item names itself by object path (its bus name is the sender) or by bus name.
    std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
    // For example, "/Item" sent by ":1.7" gives the pair (":1.7", "/Item"), while
    // "org.example.Item" gives ("org.example.Item", "/StatusNotifierItem").
    std::string name = service[0] == '/' ? sender : service;
    {
      std::lock_guard lock(self->mutex_);
      // The first registration wins; later ones are still announced below but do not replace it,
      // so item() never changes once set.
      if (!self->item_) self->item_ = std::make_pair(name, path);
    }
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", (name + path).c_str()), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "RegisterStatusNotifierHost" || m == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "Notify") {
    const gchar* summary = nullptr;
    g_variant_get_child(params, 3, "&s", &summary);
    std::uint32_t id = 0;
    {
      std::lock_guard lock(self->mutex_);
      self->notifications_.emplace_back(summary);
      // The id is the list's new length, so ids run 1, 2, 3 and the first is not 0. The replaced
      // id in argument 1 is not looked at, so an update is recorded as a further notification.
      id = static_cast<std::uint32_t>(self->notifications_.size());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (m == "GetCapabilities") {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "check", "quillory", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* SessionServices::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                       GError**, gpointer data) {
  auto* self = static_cast<SessionServices*>(data);
  const std::string n(name);
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  // RegisteredStatusNotifierItems is what remains, since GDBus answers reads of undeclared
  // properties itself. The array holds bus name and path run together, as in the signal, or is
  // empty before the first registration.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  std::lock_guard lock(self->mutex_);
  if (self->item_) g_variant_builder_add(&b, "s", (self->item_->first + self->item_->second).c_str());
  return g_variant_builder_end(&b);
}

bool SessionServices::ready() const {
  std::lock_guard lock(mutex_);
  return owned_ == 2;
}

std::optional<std::pair<std::string, std::string>> SessionServices::item() const {
  std::lock_guard lock(mutex_);
  return item_;
}

std::vector<std::string> SessionServices::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

// item() has released mutex_ before the bus call, so the service thread can keep answering the
// program during the wait of up to 5 seconds. Nullopt stands for no item, no bus, no reply, or a
// value that is not an object path.
std::optional<std::string> SessionServices::menu_path() const {
  auto it = item();
  if (!it) return std::nullopt;
  GDBusConnection* bus = own_connection();
  if (bus == nullptr) return std::nullopt;
  GVariant* r = g_dbus_connection_call_sync(bus, it->first.c_str(), it->second.c_str(), "org.freedesktop.DBus.Properties",
                                            "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"),
                                            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::optional<std::string> path;
  if (r != nullptr) {
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) path = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return path;
}

std::optional<std::vector<TrayEntryView>> SessionServices::menu() const {
  auto path = menu_path();
  auto it = item();
  if (!path || !it) return std::nullopt;
  GDBusConnection* bus = own_connection();
  if (bus == nullptr) return std::nullopt;
  // An empty property list asks for all properties; parent 0 is the menu's root and depth -1 sets
  // no limit.
  const gchar* props[] = {nullptr};
  GVariant* r = g_dbus_connection_call_sync(bus, it->first.c_str(), path->c_str(), "com.canonical.dbusmenu", "GetLayout",
                                            g_variant_new("(ii^as)", 0, -1, props), G_VARIANT_TYPE("(u(ia{sv}av))"),
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::optional<std::vector<TrayEntryView>> out;
  if (r != nullptr) {
    GVariant* layout = g_variant_get_child_value(r, 1);
    // Emplaced as soon as there is a reply, so a menu without entries gives an empty vector while
    // a failed call gives nullopt.
    out.emplace();
    read_entries(layout, *out);
    g_variant_unref(layout);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return out;
}

// Sends the event and waits up to 5 seconds for the answer. False covers a missing item, path, bus
// or reply, so it does not prove that the click went unheard.
bool SessionServices::click(int id) const {
  auto path = menu_path();
  auto it = item();
  if (!path || !it) return false;
  GDBusConnection* bus = own_connection();
  if (bus == nullptr) return false;
  const auto now = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  GVariant* r = g_dbus_connection_call_sync(bus, it->first.c_str(), path->c_str(), "com.canonical.dbusmenu", "Event",
                                            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), now),
                                            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (r != nullptr) g_variant_unref(r);
  g_object_unref(bus);
  return r != nullptr;
}

}  // namespace quillory::check
