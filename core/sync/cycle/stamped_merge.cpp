/*
 * Tests whether a version vector has seen a stamp, and joins two vectors or two sets of unmodelled
 * members by copying the first and folding the second into it.
 */
#include "core/sync/cycle/stamped_merge.h"

namespace quillory {

bool vv_covers(const VersionVector& vv, const std::optional<Stamp>& stamp) {
  return !stamp || version_vector_has_seen(vv, *stamp);
}

VersionVector vv_union(const VersionVector& a, const VersionVector& b) {
  VersionVector out = a;
  for (const auto& [device, time] : b) {
    // try_emplace leaves a present entry alone, so a time is only ever raised: 5 against 3 stays
    // 5.
    auto [it, added] = out.try_emplace(device, time);
    if (!added && it->second < time) it->second = time;
  }
  return out;
}

JsonMembers merge_other_keys(const JsonMembers& a, const JsonMembers& b) {
  JsonMembers out = a;
  for (const auto& [key, b_value] : b) {
    auto [it, added] = out.try_emplace(key, b_value);
    if (added) continue;
    const RawStamped ra = raw_stamped_from_json(it->second);
    const RawStamped rb = raw_stamped_from_json(b_value);
    const StampOrder order = stamp_cmp(ra.stamp, rb.stamp);
    if (order == StampOrder::older || (order == StampOrder::tie && ra.text < rb.text)) it->second = b_value;
  }
  return out;
}

}  // namespace quillory
