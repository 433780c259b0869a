/*
 * Moves a stack's manual order between the note rows and an OrderFile. Applying a remote order
 * reads the local one, merges the two by stamp and rewrites ranks and places if the stamp changed.
 * Settling and restamping run the same rewrite on this device's own order, so both sides end up
 * with the same numbers for the same lists.
 */
#include "core/sync/cycle/stack_order.h"

#include "core/store/clock.h"
#include "core/store/notes/note_order_rows.h"
#include "core/store/stacks/stack_order_stamp.h"
#include "core/store/sync_tables/sync_order_place_rows.h"
#include "core/sync/cycle/stack_merge.h"
#include "core/sync/stamped.h"
#include "core/time/time.h"

namespace quillory {

namespace {

// Two missing stamps match, so merging two unstamped orders writes nothing.
bool stamps_match(const std::optional<Stamp>& a, const std::optional<Stamp>& b) {
  return (!a && !b) || (a && b && stamp_eq(*a, *b));
}

}  // namespace

Result<OrderFile> sync_stack_order_read(Connection& conn, std::string_view stack_id) {
  OrderFile out;
  QUILLORY_TRY_ASSIGN(out.stamp, stack_order_stamp(conn, stack_id));
  QUILLORY_TRY_ASSIGN(auto notes, notes_in_manual_order(conn, stack_id));
  for (auto& note : notes) (note.pinned ? out.pinned : out.manual).push_back(std::move(note.id));
  return out;
}

Result<OrderFile> store_read_stack_order(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) { return sync_stack_order_read(c, stack_id); });
}

namespace {

// Ranks the live notes of the stack as `order` names them (0 for the others)
// and keeps its places for the notes that come in later, which take theirs
// through the schema's triggers.
Status write_ranks_and_places(Connection& c, const OrderFile& order, std::string_view stack_id) {
  // Both resets come before the loop: notes the order does not name must end at rank 0, and places
  // of an earlier order must not remain beside the new ones.
  QUILLORY_TRY(notes_reset_live_ranks(c, stack_id));
  QUILLORY_TRY(sync_order_places_clear(c, stack_id));
  // One counter runs through both lists: pinned A, B and manual C get 1, 2 and 3.
  std::int64_t counter = 1;
  for (const auto* list : {&order.pinned, &order.manual}) {
    for (const auto& id : *list) {
      QUILLORY_TRY(note_set_live_rank_in_stack(c, stack_id, id, counter));
      QUILLORY_TRY(sync_order_place_put(c, stack_id, id, counter));
      ++counter;
    }
  }
  return {};
}

}  // namespace

Result<bool> sync_stack_order_apply(const Store& store, const OrderFile& remote, std::string_view stack_id) {
  return store_write(store, [&](Connection& c) -> Result<bool> {
    // The clock takes in the remote time even if the local order then wins.
    if (remote.stamp) QUILLORY_TRY(clock_observe(c, remote.stamp->hlc));
    QUILLORY_TRY_ASSIGN(auto local, sync_stack_order_read(c, stack_id));
    const OrderFile& merged = merge_order_files(local, remote);
    // Stamps alone decide. If the same stamp arrives with a different list, the local order stays,
    // even where the merge's tie-break picked the remote one.
    if (stamps_match(merged.stamp, local.stamp)) return false;
    QUILLORY_TRY(write_ranks_and_places(c, merged, stack_id));
    QUILLORY_TRY(stack_set_order_stamp(c, stack_id, merged.stamp));
    return true;
  });
}

Result<OrderFile> sync_stack_order_settle_own(const Store& store, std::string_view stack_id) {
  return store_write(store, [&](Connection& c) -> Result<OrderFile> {
    auto order = sync_stack_order_read(c, stack_id);
    if (!order) return order;
    QUILLORY_TRY(write_ranks_and_places(c, *order, stack_id));
    return order;
  });
}

Result<OrderFile> sync_stack_order_restamp_own(const Store& store, std::string_view stack_id) {
  return store_write(store, [&](Connection& c) -> Result<OrderFile> {
    QUILLORY_TRY_ASSIGN(auto tick, clock_tick(c));
    // Set before the read, so that the returned order carries the new stamp.
    QUILLORY_TRY(stack_set_order_stamp(c, stack_id, stamp_new(tick, store.device_id())));
    QUILLORY_TRY_ASSIGN(auto order, sync_stack_order_read(c, stack_id));
    QUILLORY_TRY(write_ranks_and_places(c, order, stack_id));
    return order;
  });
}

}  // namespace quillory
