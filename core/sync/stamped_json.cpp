// Field versions, stamps and version vectors in their JSON forms, with the
// note file's reading rule for each of its nine fields.
#include "core/sync/stamped_json.h"

#include <utility>

#include "core/store/clock.h"
#include "core/hints/repeat_json.h"
#include "core/json/json_timestamp.h"
#include "core/json/json_writer.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/sealed_body.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

using nlohmann::json;

// Converts field versions, stamps and version vectors to JSON and back. For reading, each
// stamped_from_json passes a reader for its type to stamped_read_with, which takes the stamp out,
// lets the reader take out the value's members and keeps what is left in `other`. A reader that
// returns false discards the whole version, its stamp included. For writing, stamped_object_start
// lays down the kept members and the stamp, and the serializer then sets its own members over
// them.
constexpr std::size_t kHtmlMaxBytes = 1'048'576;
// Compared with the size of the compact text, so spacing in the received file does not count
// towards it.
constexpr std::size_t kMaxStampJsonBytes = 256;
constexpr int kRepeatEveryMax = 99;
constexpr int kDayOfMonthMax = 31;

// What one member of a field version reads as: missing (absent or null),
// rejected, or a value.
enum class Member : std::uint8_t { missing, rejected, present };

// No time is written as null, which take_time reads back as none.
json timestamp_value(const std::optional<Timestamp>& t) { return t ? json(time_format_stamp(*t)) : json(nullptr); }

template <class T>
json stamped_start(const Stamped<T>& v) {
  return stamped_object_start(v);
}

std::optional<json> take_member(json& object, std::string_view key) { return json_take_member(object, key); }

// A bool member; missing reads as false.
bool take_flag(json& object, std::string_view key, bool& out) {
  auto member = take_member(object, key);
  if (!member) {
    out = false;
    return true;
  }
  // Only a JSON boolean will do: 0, 1 or "true" rejects the whole field version.
  if (!member->is_boolean()) return false;
  out = member->get<bool>();
  return true;
}

// A date-time member; missing reads as none.
bool take_time(json& object, std::string_view key, std::optional<Timestamp>& out) {
  auto member = take_member(object, key);
  if (!member) {
    out.reset();
    return true;
  }
  if (!member->is_string()) return false;
  // Text that is not a time leaves `out` empty and rejects the field, so a damaged time is not
  // mistaken for a missing one.
  out = json_timestamp_from_text(member->get_ref<const std::string&>());
  return out.has_value();
}

template <class T, class ReadMembers>
Stamped<T> read_stamped(json value, ReadMembers read_members) {
  return stamped_read_with<T>(std::move(value), read_members);
}

bool read_body(json& object, SyncBody& out) {
  // contains also finds a null member, so {"html":null} counts as present and is rejected below.
  // This differs from json_take_member, which treats null as missing.
  const bool has_html = object.contains("html");
  const bool has_sealed = object.contains("sealed");
  const bool has_withdrawn = object.contains("withdrawn");
  const int present = int{has_html} + int{has_sealed} + int{has_withdrawn};
  if (present == 0) {
    // No body is an accepted value, so the version keeps its stamp and can still win over an older
    // one.
    out = std::monostate{};
    return true;
  }
  // Two kinds of body together are ambiguous, so neither is chosen.
  if (present > 1) return false;
  if (has_html) {
    json html = std::move(object["html"]);
    // The member is erased once moved out; otherwise a moved-from "html" would be left behind for
    // `other`.
    object.erase("html");
    // The size is in bytes, not characters; exactly 1,048,576 is still accepted.
    if (!html.is_string() || html.get_ref<const std::string&>().size() > kHtmlMaxBytes) return false;
    out = std::move(html.get_ref<std::string&>());
    return true;
  }
  if (has_sealed) {
    json sealed = std::move(object["sealed"]);
    object.erase("sealed");
    auto body = sync_sealed_body_read(sealed);
    if (!body) return false;
    out = std::move(*body);
    return true;
  }
  json withdrawn = std::move(object["withdrawn"]);
  object.erase("withdrawn");
  // Only true has a meaning here; "withdrawn": false is rejected rather than read as no body.
  if (!withdrawn.is_boolean() || !withdrawn.get<bool>()) return false;
  out = BodyWithdrawn{};
  return true;
}

bool read_stack(json& object, std::string& out) {
  auto member = take_member(object, "value");
  // A stack has no empty form: a missing or null value rejects the version.
  if (!member || !member->is_string() || !ulid_text_is_valid(member->get_ref<const std::string&>())) return false;
  out = std::move(member->get_ref<std::string&>());
  return true;
}

bool read_pin(json& object, PinState& out) {
  // A reader may return false with `out` partly filled, because stamped_read_with then returns a
  // fresh, empty version.
  if (!take_flag(object, "pinned", out.pinned)) return false;
  auto sort = take_member(object, "sort");
  if (!sort) {
    out.sort = 0.0;
    return true;
  }
  // Whole numbers are accepted too and become a double, so 3 reads as 3.0.
  if (!sort->is_number()) return false;
  out.sort = sort->get<double>();
  return true;
}

template <class E>
bool read_optional_name(json& object, std::optional<E>& out) {
  auto member = take_member(object, "value");
  // Null or missing is a real choice of none and keeps its stamp, whereas an unknown name below
  // rejects the version.
  if (!member) {
    out.reset();
    return true;
  }
  if (!member->is_string()) return false;
  out = enum_from_name<E>(member->get_ref<const std::string&>());
  return out.has_value();
}

bool read_tags(json& object, std::vector<std::string>& out) {
  auto member = take_member(object, "value");
  // An empty array is a valid empty list, but null or a missing value is rejected.
  if (!member || !member->is_array()) return false;
  out.clear();
  out.reserve(member->size());
  for (auto& tag : *member) {
    if (!tag.is_string()) return false;
    auto& text = tag.get_ref<std::string&>();
    // Trimming serves only this test: a tag is stored with its outer spaces, and one blank tag
    // rejects the whole list.
    if (text_trim_white_space(text).empty()) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool read_lifecycle(json& object, Lifecycle& out) {
  // All three members may be missing: an object with just a stamp reads as not archived, not
  // deleted and no tombstone.
  return take_time(object, "archivedAt", out.archived_at) && take_time(object, "deletedAt", out.deleted_at) &&
         take_flag(object, "tombstone", out.tombstone);
}

bool read_dates(json& object, NoteDates& out) {
  // Every member is taken out first, so a rejected field keeps none of them.
  auto repeat = take_member(object, "repeat");
  const bool times = take_time(object, "dueAt", out.due_at) && take_time(object, "checkedAt", out.checked_at);
  if (!repeat) {
    out.repeat.reset();
    return times;
  }
  auto rule = repeat_from_json_value(*repeat);
  // A repeat outside 1 to 99 rejects the entire field, due date included, rather than dropping
  // just the repeat.
  if (!rule || rule->every < 1 || rule->every > kRepeatEveryMax) return false;
  // The day is optional and is checked only when given; 31 passes and 32 is rejected.
  if (rule->dayOfMonth && (*rule->dayOfMonth < 1 || *rule->dayOfMonth > kDayOfMonthMax)) return false;
  out.repeat = *rule;
  return times;
}

bool read_flag_value(json& object, bool& out) {
  auto member = take_member(object, "value");
  // Unlike take_flag, a missing value is not read as false here; it gives the absent version.
  if (!member || !member->is_boolean()) return false;
  out = member->get<bool>();
  return true;
}

}  // namespace

json sync_stamped_serialize(const Stamped<SyncBody>& v) {
  json out = stamped_start(v);
  // Clears any body member carried in `other`, so that at most one is written; read_body rejects
  // an object with two.
  out.erase("html");
  out.erase("sealed");
  out.erase("withdrawn");
  if (const auto* html = std::get_if<std::string>(&v.value)) {
    out["html"] = *html;
  } else if (const auto* sealed = std::get_if<SealedBody>(&v.value)) {
    out["sealed"] = sync_sealed_body_write(*sealed);
  } else if (std::holds_alternative<BodyWithdrawn>(v.value)) {
    out["withdrawn"] = true;
  }
  return out;
}

json sync_stamped_serialize(const Stamped<std::string>& v) {
  json out = stamped_start(v);
  out["value"] = v.value;
  return out;
}

json sync_stamped_serialize(const Stamped<PinState>& v) {
  json out = stamped_start(v);
  out["pinned"] = v.value.pinned;
  out["sort"] = v.value.sort;
  return out;
}

json sync_stamped_serialize(const Stamped<std::optional<PaperColor>>& v) {
  json out = stamped_start(v);
  // None is written as an explicit null, which read_optional_name accepts as none.
  out["value"] = v.value ? json(std::string(enum_name(*v.value))) : json(nullptr);
  return out;
}

json sync_stamped_serialize(const Stamped<std::vector<std::string>>& v) {
  json out = stamped_start(v);
  out["value"] = v.value;
  return out;
}

json sync_stamped_serialize(const Stamped<Lifecycle>& v) {
  json out = stamped_start(v);
  out["archivedAt"] = timestamp_value(v.value.archived_at);
  out["deletedAt"] = timestamp_value(v.value.deleted_at);
  out["tombstone"] = v.value.tombstone;
  return out;
}

json sync_stamped_serialize(const Stamped<NoteDates>& v) {
  json out = stamped_start(v);
  out["dueAt"] = timestamp_value(v.value.due_at);
  out["checkedAt"] = timestamp_value(v.value.checked_at);
  out["repeat"] = v.value.repeat ? repeat_to_json_value(*v.value.repeat) : json(nullptr);
  return out;
}

json sync_stamped_serialize(const Stamped<std::optional<Kind>>& v) {
  json out = stamped_start(v);
  out["value"] = v.value ? json(std::string(enum_name(*v.value))) : json(nullptr);
  return out;
}

json sync_stamped_serialize(const Stamped<bool>& v) {
  json out = stamped_start(v);
  out["value"] = v.value;
  return out;
}

template <>
Stamped<SyncBody> stamped_from_json<SyncBody>(json value) {
  return read_stamped<SyncBody>(std::move(value), read_body);
}
template <>
Stamped<std::string> stamped_from_json<std::string>(json value) {
  // Every std::string version read through here must hold a ULID, so this reader does not suit
  // free text such as a stack's name.
  return read_stamped<std::string>(std::move(value), read_stack);
}
template <>
Stamped<PinState> stamped_from_json<PinState>(json value) {
  return read_stamped<PinState>(std::move(value), read_pin);
}
template <>
Stamped<std::optional<PaperColor>> stamped_from_json<std::optional<PaperColor>>(json value) {
  return read_stamped<std::optional<PaperColor>>(std::move(value), read_optional_name<PaperColor>);
}
template <>
Stamped<std::vector<std::string>> stamped_from_json<std::vector<std::string>>(json value) {
  return read_stamped<std::vector<std::string>>(std::move(value), read_tags);
}
template <>
Stamped<Lifecycle> stamped_from_json<Lifecycle>(json value) {
  return read_stamped<Lifecycle>(std::move(value), read_lifecycle);
}
template <>
Stamped<NoteDates> stamped_from_json<NoteDates>(json value) {
  return read_stamped<NoteDates>(std::move(value), read_dates);
}
template <>
Stamped<std::optional<Kind>> stamped_from_json<std::optional<Kind>>(json value) {
  return read_stamped<std::optional<Kind>>(std::move(value), read_optional_name<Kind>);
}
template <>
Stamped<bool> stamped_from_json<bool>(json value) {
  return read_stamped<bool>(std::move(value), read_flag_value);
}

std::optional<json> json_take_member(json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // The value is moved out before the erase, which invalidates the iterator.
  json member = std::move(*it);
  object.erase(it);
  // Tested after the erase, so a null member is also gone from the object and cannot end up in
  // `other`.
  if (member.is_null()) return std::nullopt;
  return member;
}

json stamp_json_object(const Stamp& stamp) { return stamp_to_json_value(stamp); }

std::optional<Stamp> stamp_from_json_value(const json& value) {
  // The usual shape, {"device","hlc"} and nothing else, is read in place: the
  // same rule as below (compact text of at most 256 bytes, a ULID device)
  // without writing the text out and parsing it again.
  if (value.is_object() && value.size() == 2) {
    const auto hlc = value.find("hlc");
    const auto device = value.find("device");
    if (hlc != value.end() && device != value.end() && hlc->is_string() && device->is_string()) {
      const auto& h = hlc->get_ref<const std::string&>();
      const auto& d = device->get_ref<const std::string&>();
      // The 18 is the compact text around the two quoted strings: {"device": is 10, ,"hlc": is 7
      // and } is 1. A 26-character device and a 24-character time give 28 + 26 + 18 = 72 bytes.
      if (json_quoted_size(h) + json_quoted_size(d) + 18 > kMaxStampJsonBytes || !ulid_text_is_valid(d)) {
        return std::nullopt;
      }
      auto t = json_timestamp_from_text(h);
      if (!t) return std::nullopt;
      return Stamp{*t, d};
    }
  }
  auto stamp = stamp_read_json(json_write_value(value));
  // The device check is repeated here so that both paths accept the same ids.
  if (!stamp || !ulid_text_is_valid(stamp->device)) return std::nullopt;
  return stamp;
}

json version_vector_to_json(const VersionVector& vv) {
  // Made an object explicitly, so an empty vector is written as {} and not null.
  json out = json::object();
  for (const auto& [device, time] : vv) out[device] = time_format_stamp(time);
  return out;
}

VersionVector version_vector_from_json(const json& value) {
  VersionVector out;
  if (!value.is_object()) return out;
  for (const auto& [device, time] : value.items()) {
    // A bad entry is skipped on its own, and the other devices keep their times.
    if (!ulid_text_is_valid(device) || !time.is_string()) continue;
    if (auto t = json_timestamp_from_text(time.get_ref<const std::string&>())) out.emplace(device, *t);
  }
  return out;
}

}  // namespace quillory
