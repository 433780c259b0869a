// Reading one member of a stored settings object on its own, and applying a
// patch whose checks need the connection.
//
// A settings record takes each field from the stored object by itself: a
// member that is missing, of the wrong JSON kind or fails the field's own
// check gives that field's default and never touches another field. These
// helpers are that rule for the kinds every record shares. Pure functions
// (the patch helper runs in the store's write path).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/errors/errors.h"
#include "core/json/json_enum.h"
#include "core/json/json_patch.h"
#include "core/json/json_read.h"
#include "core/json/value/json_value.h"
#include "core/store/settings_table.h"
#include "core/store/store.h"

namespace quillory {

// The member's value; nullptr when `object` is not an object or lacks it.
[[nodiscard]] inline const nlohmann::json* settings_member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

// A JSON boolean member, else `fallback`.
[[nodiscard]] inline bool settings_bool_or(const nlohmann::json& object, std::string_view name, bool fallback) {
  const nlohmann::json* m = settings_member(object, name);
  return m != nullptr && m->is_boolean() ? m->get<bool>() : fallback;
}

// An enum member in its JSON form (the name, or {"name": null}), else none.
template <JsonEnum E>
[[nodiscard]] std::optional<E> settings_enum(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* m = settings_member(object, name);
  if (m == nullptr) return std::nullopt;
  auto value = json_from_value<E>(*m);
  return value ? std::optional<E>(*value) : std::nullopt;
}
// The same with `fallback` for none.
template <JsonEnum E>
[[nodiscard]] E settings_enum_or(const nlohmann::json& object, std::string_view name, E fallback) {
  return settings_enum<E>(object, name).value_or(fallback);
}

// The JSON value a cleared or set optional member is stored as.
template <class T>
[[nodiscard]] nlohmann::json settings_patch_value(const Patch<T>& patch) {
  if (!patch.value) return nullptr;
  if constexpr (JsonEnum<T>) {
    return std::string(enum_name(*patch.value));
  } else {
    return *patch.value;
  }
}

// settings_patch (core/settings.h) for records whose checks or read-back need
// the database: `edit(conn, object)` and `read_back(conn, object)` run inside
// the same write transaction, so a check, the merge and the answer see one
// state. An error from either rolls everything back.
template <class Edit, class ReadBack>
[[nodiscard]] auto settings_patch_in(const Store& store, std::string_view key, Edit&& edit, ReadBack&& read_back)
    -> std::invoke_result_t<ReadBack&, Connection&, const nlohmann::json&> {
  using Answer = std::invoke_result_t<ReadBack&, Connection&, const nlohmann::json&>;
  return store_write(store, [&](Connection& conn) -> Answer {
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, key));
    QUILLORY_TRY(edit(conn, object));
    QUILLORY_TRY(settings_put_json(conn, key, settings_json_text(object)));
    return read_back(conn, std::as_const(object));
  });
}

}  // namespace quillory
