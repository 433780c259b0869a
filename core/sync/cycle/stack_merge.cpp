/*
 * Settles two copies of a stack's records by stamp, handing back parts of its inputs and changing
 * neither.
 */
#include "core/sync/cycle/stack_merge.h"

#include "core/sync/cycle/stamped_merge.h"

namespace quillory {

namespace {

template <class T>
const Stamped<T>& pick(const Stamped<T>& a, const Stamped<T>& b) {
  return merge_pick(merge_stamped_field(a, b), a, b);
}

}  // namespace

StackFields merge_stack_fields(const StackFields& first, const StackFields& second) {
  return StackFields{
      .name = pick(first.name, second.name),
      .color = pick(first.color, second.color),
      .theme = pick(first.theme, second.theme),
      .view = pick(first.view, second.view),
      .claude = pick(first.claude, second.claude),
      .other = merge_other_keys(first.other, second.other),
  };
}

// The result refers to one of the arguments, so both must outlive it.
const OrderFile& merge_order_files(const OrderFile& first, const OrderFile& second) {
  switch (stamp_cmp(first.stamp, second.stamp)) {
    case StampOrder::newer: return first;
    case StampOrder::older: return second;
    case StampOrder::tie: break;
  }
  // Comparing contents makes a tie independent of argument order: of texts "a" and "b", "b" wins
  // from either side.
  return sync_order_file_write(first) < sync_order_file_write(second) ? second : first;
}

}  // namespace quillory
