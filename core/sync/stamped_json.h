// JSON forms of field versions, stamps and version vectors as the sync files
// carry them.
//
// A field version is one object: "stamp" (left out when there is none), the
// value's own members (under "value" for plain values, beside "stamp" for
// records), and the members found beside them when it was read. Reading never
// fails: a member that is not an object, or whose value members are rejected,
// is the absent version; an unreadable stamp is no stamp. The readers here
// apply the note file's rules to each of its nine fields. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"

namespace quillory {

// The field version as a JSON object. Cannot fail.
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<SyncBody>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<std::string>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<PinState>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<std::optional<PaperColor>>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<std::vector<std::string>>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<Lifecycle>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<NoteDates>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<std::optional<Kind>>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<bool>& v);

// A note field version read leniently from a member's value (null for a
// missing member). Stamped<std::string> is the note's stack (a ULID value).
template <class T>
[[nodiscard]] Stamped<T> stamped_from_json(nlohmann::json value);
template <> Stamped<SyncBody> stamped_from_json<SyncBody>(nlohmann::json value);
template <> Stamped<std::string> stamped_from_json<std::string>(nlohmann::json value);
template <> Stamped<PinState> stamped_from_json<PinState>(nlohmann::json value);
template <> Stamped<std::optional<PaperColor>> stamped_from_json<std::optional<PaperColor>>(nlohmann::json value);
template <> Stamped<std::vector<std::string>> stamped_from_json<std::vector<std::string>>(nlohmann::json value);
template <> Stamped<Lifecycle> stamped_from_json<Lifecycle>(nlohmann::json value);
template <> Stamped<NoteDates> stamped_from_json<NoteDates>(nlohmann::json value);
template <> Stamped<std::optional<Kind>> stamped_from_json<std::optional<Kind>>(nlohmann::json value);
template <> Stamped<bool> stamped_from_json<bool>(nlohmann::json value);

// A stamp from any JSON value: its compact text read as a stamp (at most 256
// bytes, a device of 26 ULID characters in either case, whatever the first,
// the time cut to UTC milliseconds); none otherwise.
[[nodiscard]] std::optional<Stamp> stamp_from_json_value(const nlohmann::json& value);

// Takes `key` out of `object`: its value, or none when it is missing or null.
[[nodiscard]] std::optional<nlohmann::json> json_take_member(nlohmann::json& object, std::string_view key);

// The frame of every field version reader: the stamp taken out (an
// unreadable one is none), then `read_members(object&, T&) -> bool` takes the
// value's members out and says whether they were accepted (rejected: the
// absent version); what is left stays beside them. Not an object: absent.
template <class T, class ReadMembers>
[[nodiscard]] Stamped<T> stamped_read_with(nlohmann::json value, ReadMembers read_members) {
  if (!value.is_object()) return {};
  Stamped<T> out;
  if (const auto stamp = value.find("stamp"); stamp != value.end()) {
    out.stamp = stamp_from_json_value(*stamp);
    value.erase(stamp);
  }
  if (!read_members(value, out.value)) return {};
  for (auto& [key, member] : value.items()) out.other.emplace(key, std::move(member));
  return out;
}

// The stamp as its JSON object ("device", "hlc" in key order).
[[nodiscard]] nlohmann::json stamp_json_object(const Stamp& stamp);

// The frame of every field version writer: the other members, then the
// stamp over them (left out when there is none, even if an other member was
// named "stamp"). The caller sets the value's members.
template <class T>
[[nodiscard]] nlohmann::json stamped_object_start(const Stamped<T>& v) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, member] : v.other) out[key] = member;
  if (v.stamp) {
    out["stamp"] = stamp_json_object(*v.stamp);
  } else {
    out.erase("stamp");
  }
  return out;
}
// {device id: stamp text}, ids in byte order.
[[nodiscard]] nlohmann::json version_vector_to_json(const VersionVector& vv);
// Not an object gives the empty vector; a member whose name is not a ULID or
// whose value is not a date-time string is dropped.
[[nodiscard]] VersionVector version_vector_from_json(const nlohmann::json& value);

}  // namespace quillory
