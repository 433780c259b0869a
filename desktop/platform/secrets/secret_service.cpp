/*
 * Stores, finds and deletes secrets through libsecret and turns its GError results into
 * SecretOutcome. With prompts allowed, an operation goes straight to libsecret's password
 * functions, which may ask the user to unlock. Without, it first opens the service and gives up
 * when it meets a locked item or default collection. GLib objects are released partly by the small
 * owner types here and partly by hand, so an added early return must release what it holds by
 * hand.
 */
#include "desktop/platform/secrets/secret_service.h"

#include <libsecret/secret.h>

#include <cstring>

namespace quillory::desktop {

// `schema` holds raw pointers into `name` and `attributes`, so neither may change once the
// constructor has filled it. Living on the heap, they keep their addresses.
struct SecretItemSchema::Impl {
  std::string name;
  std::vector<std::string> attributes;
  SecretSchema schema{};
};

SecretItemSchema::SecretItemSchema(std::string name, std::initializer_list<std::string_view> attributes)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(name);
  // All names are copied before any pointer is taken: a growing vector moves its strings, and the
  // pointer to a short one would dangle.
  for (auto a : attributes) impl_->attributes.emplace_back(a);
  std::memset(&impl_->schema, 0, sizeof impl_->schema);
  impl_->schema.name = impl_->name.c_str();
  impl_->schema.flags = SECRET_SCHEMA_NONE;
  // libsecret's array has 32 entries and ends at a null name, so at most 31 are filled and the
  // memset above supplies the end.
  for (std::size_t i = 0; i < impl_->attributes.size() && i < 31; ++i) {
    impl_->schema.attributes[i] = {impl_->attributes[i].c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
  }
}

SecretItemSchema::~SecretItemSchema() = default;

namespace {

// A D-Bus failure to reach the service, as against a refusal by it.
bool unreachable(const GError* error) {
  // Error codes have a meaning just within their domain, so the domain is tested before the code.
  // Every G_IO_ERROR counts as unreachable.
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
      return true;
    default:
      return false;
  }
}

// Takes ownership of `error`, which must not be null; anything needed from its message has to be
// read before this call.
SecretOutcome outcome_of(GError* error) {
  const SecretOutcome o = unreachable(error) ? SecretOutcome::unreachable : SecretOutcome::failed;
  g_error_free(error);
  return o;
}

struct TableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Table = std::unique_ptr<GHashTable, TableFree>;

// The attribute texts stay owned by `attributes` while the table lives.
Table table_of(const SecretAttributes& attributes) {
  // Made without destroy functions, so releasing the table leaves the borrowed texts alone. The
  // casts below merely fit GLib's untyped pointers.
  Table t(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : attributes) {
    g_hash_table_insert(t.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
  }
  return t;
}

struct ServiceFree {
  void operator()(SecretService* s) const { g_object_unref(s); }
};
using Service = std::unique_ptr<SecretService, ServiceFree>;

// Gives either an owned service or the reason there is none. Opening the session here readies the
// transfer of secrets; a null service without an error also counts as unreachable.
std::variant<Service, SecretOutcome> open_service() {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error != nullptr) {
    if (s != nullptr) g_object_unref(s);
    return outcome_of(error);
  }
  if (s == nullptr) return SecretOutcome::unreachable;
  return Service(s);
}

// Owns the list and a reference to each item, so a search that ends early still releases what it
// found. An empty list is null, which g_list_free_full accepts.
struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// The matching items, their secrets loaded unless locked; never unlocks.
std::variant<SecretOutcome, bool> search(SecretService* service, const SecretItemSchema& schema,
                                         const SecretAttributes& attributes, ItemList& out) {
  GError* error = nullptr;
  auto table = table_of(attributes);
  // SECRET_SEARCH_UNLOCK is left out on purpose, as it could prompt. SECRET_SEARCH_ALL asks for
  // every match, not just the first, which clearing depends on.
  out.items = secret_service_search_sync(service, &schema.impl().schema, table.get(),
                                         static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                         nullptr, &error);
  if (error != nullptr) return outcome_of(error);
  // One locked match makes the whole search `locked`, even if others could be read.
  for (GList* l = out.items; l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) return SecretOutcome::locked;
  }
  return true;
}

// The bytes belong to `value`, and callers release it right after this, so the result must hold
// its own copy. The length is passed on, so a secret may contain zero bytes.
SecretBytes bytes_of(SecretValue* value) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  return SecretBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), length));
}

}  // namespace

bool secret_service_reachable() { return std::holds_alternative<Service>(open_service()); }

std::variant<SecretBytes, SecretOutcome> secret_item_lookup(const SecretItemSchema& schema,
                                                           const SecretAttributes& attributes, SecretPrompt prompt) {
  if (prompt == SecretPrompt::allowed) {
    GError* error = nullptr;
    auto table = table_of(attributes);
    SecretValue* value = secret_password_lookupv_binary_sync(&schema.impl().schema, table.get(), nullptr, &error);
    if (error != nullptr) {
      if (value != nullptr) secret_value_unref(value);
      return outcome_of(error);
    }
    if (value == nullptr) return SecretOutcome::missing;
    SecretBytes secret = bytes_of(value);
    secret_value_unref(value);
    return secret;
  }
  // The path without prompts: search, then read the first match. An empty list is `missing`, while
  // an item whose secret was not loaded is `failed`.
  auto service = open_service();
  if (auto* o = std::get_if<SecretOutcome>(&service)) return *o;
  ItemList found;
  auto searched = search(std::get<Service>(service).get(), schema, attributes, found);
  if (auto* o = std::get_if<SecretOutcome>(&searched)) return *o;
  if (found.items == nullptr) return SecretOutcome::missing;
  SecretValue* value = secret_item_get_secret(SECRET_ITEM(found.items->data));
  if (value == nullptr) return SecretOutcome::failed;
  SecretBytes secret = bytes_of(value);
  secret_value_unref(value);
  return secret;
}

namespace {

// Whether the service has a default collection now; true when that cannot be
// told (the answer only adds to a reason).
bool has_default_collection() {
  auto service = open_service();
  if (!std::holds_alternative<Service>(service)) return true;
  GError* error = nullptr;
  // With SECRET_COLLECTION_NONE the collection's items are not loaded; a null result without an
  // error means that no collection has the default alias.
  SecretCollection* collection = secret_collection_for_alias_sync(
      std::get<Service>(service).get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (collection != nullptr) g_object_unref(collection);
    return true;
  }
  if (collection == nullptr) return false;
  g_object_unref(collection);
  return true;
}

// The outcome of a store that was refused, and its reason in `why` when asked.
SecretOutcome refused(GError* error, std::string_view without_error, std::string* why) {
  // The message is copied before outcome_of frees the error. The collection is looked up just when
  // a reason is wanted, as that costs further calls to the service; a message "x" then becomes
  // "the keyring has no default collection (x)".
  if (why != nullptr) {
    *why = error != nullptr ? std::string(error->message) : std::string(without_error);
    if (!has_default_collection()) *why = "the keyring has no default collection (" + *why + ")";
  }
  return error != nullptr ? outcome_of(error) : SecretOutcome::failed;
}

}  // namespace

SecretOutcome secret_item_store(const SecretItemSchema& schema, const SecretAttributes& attributes,
                                const std::string& label, std::span<const std::uint8_t> secret, SecretPrompt prompt,
                                std::string* why) {
  // The store call further down may prompt to create or unlock the default collection, so both
  // conditions are ruled out first. Each refusal here sets its own reason.
  if (prompt == SecretPrompt::never) {
    auto service = open_service();
    if (auto* o = std::get_if<SecretOutcome>(&service)) {
      if (why != nullptr) *why = "the Secret Service could not be reached";
      return *o;
    }
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(std::get<Service>(service).get(),
                                                                    SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    if (error != nullptr) {
      if (collection != nullptr) g_object_unref(collection);
      return refused(error, "", why);
    }
    if (collection == nullptr) {  // making one would prompt
      if (why != nullptr) *why = "the keyring has no default collection";
      return SecretOutcome::failed;
    }
    const bool locked = secret_collection_get_locked(collection);
    // The lock state is read before the reference is dropped, so all the ways on from here hold
    // nothing.
    g_object_unref(collection);
    if (locked) {
      if (why != nullptr) *why = "the keyring's default collection is locked";
      return SecretOutcome::locked;
    }
  }
  GError* error = nullptr;
  auto table = table_of(attributes);
  // libsecret copies the bytes into its own secure memory.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                        static_cast<gssize>(secret.size()), "application/octet-stream");
  const gboolean stored = secret_password_storev_binary_sync(&schema.impl().schema, table.get(),
                                                             SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                                             &error);
  // Released before the result is looked at, so success and failure both let go of it.
  secret_value_unref(value);
  // A store can fail without an error, and then the fixed text becomes the reason and the outcome
  // is `failed`.
  if (error != nullptr || !stored) return refused(error, "its prompt was dismissed", why);
  return SecretOutcome::done;
}

SecretOutcome secret_item_clear(const SecretItemSchema& schema, const SecretAttributes& attributes,
                                SecretPrompt prompt) {
  GError* error = nullptr;
  if (prompt == SecretPrompt::allowed) {
    auto table = table_of(attributes);
    (void)secret_password_clearv_sync(&schema.impl().schema, table.get(), nullptr, &error);
    // The ignored return value says whether anything was removed; finding nothing is still `done`.
    if (error != nullptr) return outcome_of(error);
    return SecretOutcome::done;
  }
  auto service = open_service();
  if (auto* o = std::get_if<SecretOutcome>(&service)) return *o;
  ItemList found;
  auto searched = search(std::get<Service>(service).get(), schema, attributes, found);
  // A locked match ends the call here, before any item is deleted.
  if (auto* o = std::get_if<SecretOutcome>(&searched)) return *o;
  for (GList* l = found.items; l != nullptr; l = l->next) {
    // The first failed deletion stops the loop, and items deleted before it stay deleted. With no
    // matches the loop does not run and the result is `done`.
    if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error)) {
      return error != nullptr ? outcome_of(error) : SecretOutcome::failed;
    }
  }
  return SecretOutcome::done;
}

}  // namespace quillory::desktop
