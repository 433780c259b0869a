#include "core/store/stream/note_reorder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/notes/note_order_rows.h"
#include "core/store/stacks/stack_order_stamp.h"
#include "core/store/sync_tables/sync_order_place_rows.h"

namespace quillory {

Status store_notes_reorder(Connection& conn, std::string_view device_id, std::string_view stack_id,
                           std::string_view note_id, std::optional<std::string_view> before_id) {
  // The tie-breaks of the stream's manual sort, so equal ranks (0 for new or
  // moved-in notes) keep the order the user sees.
  QUILLORY_TRY_ASSIGN(std::vector<OrderedNote> notes, notes_in_manual_order(conn, stack_id));
  if (notes.empty()) return fail(CoreError::not_found());

  auto find = [&](std::string_view id) {
    return std::find_if(notes.begin(), notes.end(), [&](const OrderedNote& n) { return n.id == id; });
  };
  auto moved_at = find(note_id);
  if (moved_at == notes.end()) return fail(CoreError::not_found());
  if (before_id) {
    auto before_at = find(*before_id);
    if (before_at == notes.end()) return fail(CoreError::not_found());
    if (before_at->pinned != moved_at->pinned) {
      return fail(CoreError::invalid_input("notes must share a pin group"));
    }
    if (before_at == moved_at) return {};
  }

  OrderedNote moved = std::move(*moved_at);
  notes.erase(moved_at);
  auto insert_at = before_id ? find(*before_id) : notes.end();
  notes.insert(insert_at, std::move(moved));

  // The kept places follow the drag, as the next announce of this order sets
  // them on every PC: a note that comes back from the trash or the archive,
  // or into the stack again, takes the place the user gave it, not one from
  // the order that was applied before.
  QUILLORY_TRY(sync_order_places_clear(conn, stack_id));
  std::int64_t rank = 1;
  for (const auto& n : notes) {
    QUILLORY_TRY(note_set_manual_rank(conn, n.id, rank));
    QUILLORY_TRY(sync_order_place_put(conn, stack_id, n.id, rank));
    ++rank;
  }

  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  return stack_set_order_stamp(conn, stack_id, stamp_new(stamp, device_id));
}

Status store_notes_reorder(const Store& store, std::string_view stack_id, std::string_view note_id,
                           std::optional<std::string_view> before_id) {
  return store_write(store, [&](Connection& c) {
    return store_notes_reorder(c, store.device_id(), stack_id, note_id, before_id);
  });
}

}  // namespace quillory
