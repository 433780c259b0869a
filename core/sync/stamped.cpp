// Stamp order, the normalised stamp list, version vectors and the tie-breaks
// between field versions.
#include "core/sync/stamped.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "core/json/json_writer.h"
#include "core/sync/stack_fields.h"
#include "core/sync/stamped_json.h"

namespace quillory {

namespace {

// Ranks stamps and field versions by their contents, with no state kept between calls. stamp_cmp
// is the base: sync_sort_entries sorts and removes repeats by it, and stamped_pick asks it first,
// turning to the serialised JSON text only when the stamps tie. stamped_less is for versions
// already known to tie. The version vector functions compare times device by device instead. This
// limit caps the list that sync_sort_entries returns.
constexpr std::size_t kMaxEntries = 32;

bool stamp_before(const Stamp& a, const Stamp& b) { return stamp_cmp(a, b) == StampOrder::older; }

// No body and a withdrawn body rank above one that carries text or a sealed
// record: on a tie no PC can then be made to publish a body another PC kept
// off the drive.
bool body_is_bare(const SyncBody& body) {
  return !body_has_value(body) || body_is_withdrawn(body);
}

}  // namespace

StampOrder stamp_cmp(const std::optional<Stamp>& a, const std::optional<Stamp>& b) {
  // Two missing stamps tie rather than fail, so two unstamped versions are still ranked by their
  // values.
  if (!a && !b) return StampOrder::tie;
  if (!a) return StampOrder::older;
  if (!b) return StampOrder::newer;
  if (a->hlc != b->hlc) return a->hlc < b->hlc ? StampOrder::older : StampOrder::newer;
  // Reached only at equal hlc. The comparison is bytewise, so "ABC" is older than "ABCD" and "a"
  // is newer than "B".
  const int by_device = a->device.compare(b->device);
  if (by_device == 0) return StampOrder::tie;
  return by_device < 0 ? StampOrder::older : StampOrder::newer;
}

bool stamp_eq(const Stamp& a, const Stamp& b) { return stamp_cmp(a, b) == StampOrder::tie; }

std::vector<Stamp> sync_sort_entries(std::vector<Stamp> stamps) {
  std::ranges::sort(stamps, stamp_before);
  // unique drops only neighbouring repeats, so it relies on the sort above. Removing them before
  // the size test keeps repeats from using up places.
  const auto repeats = std::ranges::unique(stamps, stamp_eq);
  stamps.erase(repeats.begin(), repeats.end());
  if (stamps.size() <= kMaxEntries) return stamps;

  // First the newest stamp of each device, newest devices first, so every
  // device that changed recently keeps a say; then the newest of the rest.
  std::vector<bool> kept(stamps.size(), false);
  std::size_t count = 0;
  // The set holds views into `stamps`, so no stamp may be moved or erased until both passes are
  // done.
  std::set<std::string_view> devices;
  // Walks from the newest end. With 39 stamps of one device and one older stamp of another, this
  // pass keeps 2 and the next adds the 30 newest of the rest, making 32.
  for (std::size_t i = stamps.size(); i-- > 0 && count < kMaxEntries;) {
    if (devices.insert(stamps[i].device).second) {
      kept[i] = true;
      ++count;
    }
  }
  for (std::size_t i = stamps.size(); i-- > 0 && count < kMaxEntries;) {
    if (!kept[i]) {
      kept[i] = true;
      ++count;
    }
  }
  std::vector<Stamp> out;
  out.reserve(kMaxEntries);
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (kept[i]) out.push_back(std::move(stamps[i]));
  }
  return out;  // already ascending: taken in the sorted order
}

bool version_vector_covers(const VersionVector& a, const VersionVector& b) {
  // An empty `b` is covered by anything; a device missing from `a` fails at once, however early
  // its time in `b`.
  return std::ranges::all_of(b, [&a](const auto& entry) {
    const auto it = a.find(entry.first);
    return it != a.end() && it->second >= entry.second;
  });
}

bool version_vector_has_seen(const VersionVector& vv, const Stamp& stamp) {
  const auto it = vv.find(stamp.device);
  return it != vv.end() && it->second >= stamp.hlc;
}

std::string stamped_json_text(const Stamped<SyncBody>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<std::string>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<PinState>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<std::optional<PaperColor>>& v) {
  return json_write_value(sync_stamped_serialize(v));
}
std::string stamped_json_text(const Stamped<std::vector<std::string>>& v) {
  return json_write_value(sync_stamped_serialize(v));
}
std::string stamped_json_text(const Stamped<Lifecycle>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<NoteDates>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<std::optional<Kind>>& v) {
  return json_write_value(sync_stamped_serialize(v));
}
std::string stamped_json_text(const Stamped<bool>& v) { return json_write_value(sync_stamped_serialize(v)); }
std::string stamped_json_text(const Stamped<std::optional<std::string>>& v) {
  return json_write_value(sync_stamped_serialize(v));
}
std::string stamped_json_text(const Stamped<StackView>& v) { return json_write_value(sync_stamped_serialize(v)); }

template <class T>
bool stamped_less(const Stamped<T>& a, const Stamped<T>& b) {
  if (a == b) return false;
  if constexpr (std::is_same_v<T, SyncBody>) {
    const bool a_bare = body_is_bare(a.value);
    const bool b_bare = body_is_bare(b.value);
    // Exactly one side is bare here, so `a` ranks below when `b` is the bare one.
    if (a_bare != b_bare) return b_bare;
  }
  return stamped_json_text(a) < stamped_json_text(b);
}

// Returns a reference to one of the arguments, so both must outlive the use of the result.
template <class T>
const Stamped<T>& stamped_pick(const Stamped<T>& a, const Stamped<T>& b) {
  switch (stamp_cmp(a.stamp, b.stamp)) {
    case StampOrder::newer: return a;
    case StampOrder::older: return b;
    case StampOrder::tie: break;
  }
  if (a == b) return a;
  return stamped_json_text(a) < stamped_json_text(b) ? b : a;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here. A new field type needs a line below and a stamped_json_text overload.
#define QUILLORY_STAMPED_ORDER(T)                                        \
  template bool stamped_less<T>(const Stamped<T>&, const Stamped<T>&);   \
  template const Stamped<T>& stamped_pick<T>(const Stamped<T>&, const Stamped<T>&);

QUILLORY_STAMPED_ORDER(SyncBody)
QUILLORY_STAMPED_ORDER(std::string)
QUILLORY_STAMPED_ORDER(PinState)
QUILLORY_STAMPED_ORDER(std::optional<PaperColor>)
QUILLORY_STAMPED_ORDER(std::vector<std::string>)
QUILLORY_STAMPED_ORDER(Lifecycle)
QUILLORY_STAMPED_ORDER(NoteDates)
QUILLORY_STAMPED_ORDER(std::optional<Kind>)
QUILLORY_STAMPED_ORDER(bool)
QUILLORY_STAMPED_ORDER(std::optional<std::string>)
QUILLORY_STAMPED_ORDER(StackView)

#undef QUILLORY_STAMPED_ORDER

RawStamped raw_stamped_from_json(const nlohmann::json& value) {
  RawStamped out;
  if (value.is_object()) {
    if (const auto stamp = value.find("stamp"); stamp != value.end()) out.stamp = stamp_from_json_value(*stamp);
  }
  // The text is that of the whole value, stamp included, and is kept even when the value is not an
  // object.
  out.text = json_write_value(value);
  return out;
}

}  // namespace quillory
