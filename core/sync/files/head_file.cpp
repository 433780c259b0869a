// Reading and writing head and order files.
#include "core/sync/files/head_file.h"

#include <algorithm>

#include "core/ids/ulid.h"
#include "core/json/json_writer.h"
#include "core/json/json_timestamp.h"
#include "core/sync/device_name.h"
#include "core/sync/stamped_json.h"
#include "core/sync/sync_file.h"

namespace quillory {

namespace {

using nlohmann::json;

CoreError not_a_sync_file() { return CoreError::invalid_input(std::string(kNotASyncFile)); }

// Answers a pointer into the object, good only while the object lives unchanged. Null means the
// key is missing; a member that holds JSON null still gives a pointer, so readers check the type
// as well.
const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An integer written without sign, fraction or exponent.
std::optional<std::uint64_t> u64_of(const json* v) {
  // The JSON library parses a plain non-negative integer as unsigned, a negative one as signed,
  // and anything with a fraction or exponent as floating point. So 5 passes, while -5, 5.0 and 5e0
  // don't.
  if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

std::optional<Timestamp> time_of(const json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return json_timestamp_from_text(v->get_ref<const std::string&>());
}

std::optional<Stamp> stamp_of(const json* v) {
  // JSON null is what stamp_or_null writes for a missing stamp, so an absent one survives writing
  // and reading.
  if (v == nullptr || v->is_null()) return std::nullopt;
  return stamp_from_json_value(*v);
}

json time_or_null(const std::optional<Timestamp>& t) { return t ? json(time_format_stamp(*t)) : json(nullptr); }
json stamp_or_null(const std::optional<Stamp>& s) { return s ? stamp_json_object(*s) : json(nullptr); }

std::vector<std::string> ulid_list(const json* v) {
  std::vector<std::string> out;
  if (v == nullptr || !v->is_array()) return out;
  for (const auto& item : *v) {
    // Items that aren't valid ULIDs are skipped without failing the list; the rest keep their
    // order, repeats included.
    if (item.is_string() && ulid_text_is_valid(item.get_ref<const std::string&>())) {
      out.push_back(item.get<std::string>());
    }
  }
  return out;
}

// JSON equality in which an integer never equals a number with a fraction or
// exponent, and objects compare member by member whatever their order.
bool same_json(const json& a, const json& b) {
  // The library's own == would call 1 and 1.0 equal. Its is_number_integer is true for signed and
  // unsigned alike, so the two are told apart further down.
  const bool a_int = a.is_number_integer();
  const bool b_int = b.is_number_integer();
  if (a.is_number() && b.is_number()) {
    if (a_int != b_int) return false;
    if (a_int) {
      // In parsed JSON a signed integer is a negative one, so differing kinds mean differing
      // values. It also avoids comparing -1 with a large unsigned number after a conversion.
      if (a.is_number_unsigned() != b.is_number_unsigned()) return false;
      return a.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                    : a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    return a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each key of one object in the other is enough; no
    // second pass the other way is needed.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto it = b.find(key);
      if (it == b.end() || !same_json(value, *it)) return false;
    }
    return true;
  }
  return a == b;
}

json entry_object(const HeadEntry& e) {
  // Starts from the object the entry was read from, so members this code doesn't know are written
  // back; the three known ones are then overwritten.
  json item = e.kept.is_object() ? e.kept : json::object();
  item["seq"] = e.seq;
  item["note"] = e.note;
  item["vv"] = version_vector_to_json(e.vv);
  return item;
}

// The bytes one entry takes in the "entries" array, its comma included.
std::size_t entry_bytes(const HeadEntry& e) {
  JsonWriter w;
  w.generic(entry_object(e));
  return w.take().size() + 1;
}

// Drops the oldest entries, whole seqs at a time, until `excess` bytes are
// gone, and raises the floor over them.
void raise_floor(HeadFile& head, std::size_t excess) {
  std::size_t dropped = 0;
  std::size_t cut = 0;
  // Relies on entries standing in ascending seq order. Take seqs 4, 5, 5, 6 at 100 bytes each and
  // an excess of 150: 4 and the first 5 make 200, enough, but the second 5 shares its seq and goes
  // too. The floor becomes 5 and only 6 stays. Splitting a seq would leave an entry at or below
  // the floor.
  while (cut < head.entries.size() &&
         (dropped < excess || (cut > 0 && head.entries[cut].seq == head.entries[cut - 1].seq))) {
    dropped += entry_bytes(head.entries[cut]);
    ++cut;
  }
  if (cut == 0) return;
  // The floor never goes down, even if it was already above the dropped entries.
  head.floor = std::max(head.floor, head.entries[cut - 1].seq);
  head.entries.erase(head.entries.begin(), head.entries.begin() + static_cast<std::ptrdiff_t>(cut));
}

}  // namespace

// Changes the head it is given, even when it answers nullopt: entries may be gone and the floor
// raised. Entries are given up first, and the kept members only once no entry is left.
std::optional<std::string> sync_head_file_write_within(HeadFile& head, std::size_t max_bytes) {
  std::string bytes = sync_head_file_write(head);
  while (bytes.size() > max_bytes && !head.entries.empty()) {
    // The excess is above zero here, so at least one entry goes each round and the loop ends.
    // Entry sizes are only an estimate of what the file shrinks by, hence the fresh write and
    // measurement.
    raise_floor(head, bytes.size() - max_bytes);
    bytes = sync_head_file_write(head);
  }
  if (bytes.size() > max_bytes && head.kept.is_object() && !head.kept.empty()) {
    // Loses the unknown members, and also the name read from the file when head.name is unset. The
    // known fields are written again from the head itself.
    head.kept = json::object();
    bytes = sync_head_file_write(head);
  }
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

std::optional<HeadEntry> sync_head_entry_read(const json& item) {
  if (!item.is_object()) return std::nullopt;
  auto seq = u64_of(member(item, "seq"));
  auto note = sync_ulid_member(item, "note");
  // Seq and note are required; a missing vv counts as an empty version vector.
  if (!seq || !note) return std::nullopt;
  const json* vv = member(item, "vv");
  return HeadEntry{.note = std::move(*note),
                   .seq = *seq,
                   .vv = vv ? version_vector_from_json(*vv) : VersionVector{},
                   .kept = item};
}

Result<HeadFile> sync_head_file_parse(std::string_view bytes) {
  QUILLORY_TRY_ASSIGN(auto object, sync_file_open(bytes, kHeadFileMaxBytes));
  HeadFile head;
  auto device = sync_ulid_member(object, "device");
  auto seq = u64_of(member(object, "seq"));
  // Only device and seq are essential. The fields below fall back to empty, none or zero when
  // missing or malformed.
  if (!device || !seq) return fail(not_a_sync_file());
  head.device = std::move(*device);
  head.seq = *seq;
  if (const json* entries = member(object, "entries"); entries && entries->is_array()) {
    for (const auto& item : *entries) {
      // One unreadable entry is skipped without losing the file. It doesn't come back on writing,
      // as the "entries" array is rebuilt from the parsed ones.
      if (auto entry = sync_head_entry_read(item)) head.entries.push_back(std::move(*entry));
    }
  }
  if (const json* cursors = member(object, "cursors"); cursors && cursors->is_object()) {
    for (const auto& [id, value] : cursors->items()) {
      if (ulid_text_is_valid(id) && value.is_number_unsigned()) head.cursors.emplace(id, value.get<std::uint64_t>());
    }
  }
  head.newest = time_of(member(object, "newest"));
  head.written_at = time_of(member(object, "writtenAt"));
  if (const json* stack = member(object, "stack")) head.stack = stack_fields_from_json(*stack);
  head.floor = u64_of(member(object, "floor")).value_or(0);
  head.order = stamp_of(member(object, "order"));
  if (const json* name = member(object, "name"); name && name->is_string()) {
    head.name = device_name_valid(name->get_ref<const std::string&>());
  }
  // Has to come last: the member pointers above point into this object.
  head.kept = std::move(object);
  return head;
}

std::string sync_head_file_write(const HeadFile& head) {
  // Works on a copy of the kept object; each assignment below replaces the member as it was read,
  // so the head's fields win over stale values.
  json out = head.kept.is_object() ? head.kept : json::object();
  out["device"] = head.device;
  out["seq"] = head.seq;
  out["newest"] = time_or_null(head.newest);
  out["stack"] = stack_fields_to_json(head.stack);
  json entries = json::array();
  for (const auto& e : head.entries) entries.push_back(entry_object(e));
  out["entries"] = std::move(entries);
  out["floor"] = head.floor;
  out["order"] = stamp_or_null(head.order);
  out["writtenAt"] = time_or_null(head.written_at);
  json cursors = json::object();
  for (const auto& [id, n] : head.cursors) cursors[id] = n;
  out["cursors"] = std::move(cursors);
  // Without a display name of its own the record leaves the name it was read
  // with, whatever that was.
  if (head.name) out["name"] = *head.name;
  return sync_file_write(std::move(out));
}

// Position counts: the same entries in another order are not equal.
bool sync_records_eq(const std::vector<HeadEntry>& a, const std::vector<HeadEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].seq != b[i].seq || a[i].note != b[i].note || a[i].vv != b[i].vv) return false;
    // Compares unknown members too. An entry built without a kept object therefore differs from
    // the same entry read from a file, whose kept holds the whole item.
    if (!same_json(a[i].kept, b[i].kept)) return false;
  }
  return true;
}

Result<OrderFile> sync_order_file_parse(std::string_view bytes) {
  QUILLORY_TRY_ASSIGN(auto object, sync_file_open(bytes, kOrderFileMaxBytes));
  OrderFile order;
  order.stamp = stamp_of(member(object, "stamp"));
  order.manual = ulid_list(member(object, "manual"));
  order.pinned = ulid_list(member(object, "pinned"));
  // Moved only after the lists and the stamp have been read out of it.
  order.kept = std::move(object);
  return order;
}

std::string sync_order_file_write(const OrderFile& order) {
  // Unknown members are carried over as in the head file, while stamp, manual and pinned come from
  // the record; a missing stamp is written as null.
  json out = order.kept.is_object() ? order.kept : json::object();
  out["stamp"] = stamp_or_null(order.stamp);
  out["manual"] = order.manual;
  out["pinned"] = order.pinned;
  return sync_file_write(std::move(out));
}

}  // namespace quillory
