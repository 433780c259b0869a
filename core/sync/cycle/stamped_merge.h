// Merging two versions of a record one field version at a time: which of two
// changes had seen the other, which one wins, how two version vectors join and
// how members the record does not model are merged. Every PC that merges the
// same two versions picks the same winners. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/sync/note_file.h"
#include "core/sync/stamped.h"

namespace quillory {

// Which of the two versions handed to a merge wins a field.
enum class MergeSide : std::uint8_t { first, second };

// How two changes of one field relate:
// equal      - same stamp, or neither stamped and equal;
// ordered    - exactly one of them had seen the other;
// mutual     - each had seen the other;
// concurrent - neither had seen the other, or only one is stamped, or neither
//              is stamped and they differ.
enum class ChangeRelation : std::uint8_t { equal, ordered, mutual, concurrent };

struct FieldMerge {
  MergeSide winner = MergeSide::first;
  ChangeRelation relation = ChangeRelation::equal;
  bool operator==(const FieldMerge&) const = default;
};

// Whether `vv` has seen `stamp`; every vector has seen a missing stamp.
[[nodiscard]] bool vv_covers(const VersionVector& vv, const std::optional<Stamp>& stamp);

// The join: every device of either vector with the later of its two times.
[[nodiscard]] VersionVector vv_union(const VersionVector& a, const VersionVector& b);

// Members kept beside the modelled ones, merged key by key: a key on one side
// only survives; of two values the one with the newer "stamp" member wins (an
// unreadable stamp counts as none), then the greater JSON text, then `a`'s.
[[nodiscard]] JsonMembers merge_other_keys(const JsonMembers& a, const JsonMembers& b);

// Without version vectors (records that carry none): the later stamp wins; a
// stamp beats none; equal stamps or none go to the tie-break of stamped_less.
template <class T>
[[nodiscard]] MergeSide merge_stamped_field(const Stamped<T>& a, const Stamped<T>& b) {
  const StampOrder order = stamp_cmp(a.stamp, b.stamp);
  if (order == StampOrder::older) return MergeSide::second;
  if (order == StampOrder::newer) return MergeSide::first;
  return stamped_less(a, b) ? MergeSide::second : MergeSide::first;
}

// With the two versions' vectors (note fields): a change that had seen the
// other wins even with an earlier stamp; the clock decides only between
// changes that saw each other or neither. `a_vv` belongs to `a`'s version.
template <class T>
[[nodiscard]] FieldMerge merge_stamped_field(const Stamped<T>& a, const Stamped<T>& b, const VersionVector& a_vv,
                                             const VersionVector& b_vv) {
  if (!a.stamp || !b.stamp) {
    if (a.stamp) return {MergeSide::first, ChangeRelation::concurrent};
    if (b.stamp) return {MergeSide::second, ChangeRelation::concurrent};
    if (a == b) return {MergeSide::first, ChangeRelation::equal};
    return {stamped_less(a, b) ? MergeSide::second : MergeSide::first, ChangeRelation::concurrent};
  }
  const StampOrder order = stamp_cmp(a.stamp, b.stamp);
  if (order == StampOrder::tie) return {stamped_less(a, b) ? MergeSide::second : MergeSide::first, ChangeRelation::equal};
  const MergeSide later = order == StampOrder::newer ? MergeSide::first : MergeSide::second;
  const bool b_saw_a = version_vector_has_seen(b_vv, *a.stamp);
  const bool a_saw_b = version_vector_has_seen(a_vv, *b.stamp);
  if (b_saw_a && !a_saw_b) return {MergeSide::second, ChangeRelation::ordered};
  if (a_saw_b && !b_saw_a) return {MergeSide::first, ChangeRelation::ordered};
  return {later, b_saw_a ? ChangeRelation::mutual : ChangeRelation::concurrent};
}

// The winning version itself.
template <class T>
[[nodiscard]] const Stamped<T>& merge_pick(MergeSide side, const Stamped<T>& a, const Stamped<T>& b) {
  return side == MergeSide::first ? a : b;
}

}  // namespace quillory
