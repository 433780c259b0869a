/*
 * Changes one aspect of a note's row at a time and records it for sync in the same transaction.
 * Pin, colour, show-more and move take a clock stamp first, write the row, and then log the change
 * under that same stamp. An id that matches no row ends the body with an error after the clock has
 * ticked, so the caller must roll back on failure, as store_write does. PinnedTops is the only
 * state carried from one call to the next; touch neither ticks the clock nor logs.
 */
#include "core/store/stream/note_lifecycle.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_rows.h"
#include "core/store/notes/note_state_rows.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/stacks/stack_rows.h"

namespace quillory {

namespace {

// A write that must change the note's row; none changed: `not_found`.
Status note_changed(Result<std::int64_t> changed) {
  // A database error passes through unchanged; only a successful write of zero rows is turned into
  // not_found.
  QUILLORY_TRY_ASSIGN(const std::int64_t rows, std::move(changed));
  if (rows == 0) return fail(CoreError::not_found());
  return {};
}

// Stamps the note for a change sync must carry.
Status record_change(Connection& conn, std::string_view device_id, std::string_view note_id, std::uint32_t fields,
                     Timestamp stamp) {
  return change_log_record_note(conn, device_id, note_id, fields, stamp, NoteStamping::modified_and_touched);
}

}  // namespace

Result<double> PinnedTops::top(Connection& conn, std::string_view stack_id) {
  // A cached 0 counts as known too, so a stack with no pinned notes is read only once. The map is
  // keyed by std::string, hence the copy for the lookup.
  if (auto it = tops_.find(std::string(stack_id)); it != tops_.end()) return it->second;
  // Only live pinned notes count: a pinned note waiting in the Archive or the
  // Trash must not push the group's sorts up.
  QUILLORY_TRY_ASSIGN(
      const double top, core_result(query_row(conn,
                                              "SELECT COALESCE(MAX(sort), 0) FROM notes WHERE stack_id = ?1 AND "
                                              "pinned = 1 AND deleted_at IS NULL AND archived_at IS NULL",
                                              {stack_id}, rows::number0)));
  tops_.emplace(std::string(stack_id), top);
  return top;
}

void PinnedTops::raise(std::string_view stack_id, double sort) {
  // A stack not seen before starts at 0 here, and top would then answer from that entry without
  // reading the database. Call top for the stack before raise, as the pin does.
  double& top = tops_[std::string(stack_id)];
  top = std::max(top, sort);
}

Status store_note_apply_pin(Connection& conn, std::string_view device_id, std::string_view note_id, bool pinned,
                            PinnedTops& tops) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  struct Current {
    std::string stack_id;
    bool pinned;
    bool live;
  };
  QUILLORY_TRY_ASSIGN(
      auto current,
      error_if_no_row(query_row(conn,
                                "SELECT stack_id, pinned, deleted_at IS NULL AND archived_at IS NULL FROM notes "
                                "WHERE id = ?1",
                                {note_id},
                                [](const Row& r) -> SqlResult<Current> {
                                  QUILLORY_TRY_ASSIGN(auto stack, r.text(0));
                                  QUILLORY_TRY_ASSIGN(auto is_pinned, r.boolean(1));
                                  QUILLORY_TRY_ASSIGN(auto live, r.boolean(2));
                                  return Current{std::move(stack), is_pinned, live};
                                }),
                      CoreError::not_found()));

  // Only an unpinned note gets a new place. With a highest sort of 3 it is stored at 4, and the
  // next note pinned through the same PinnedTops gets 5.
  if (pinned && !current.pinned) {
    QUILLORY_TRY_ASSIGN(const double top, tops.top(conn, current.stack_id));
    QUILLORY_TRY(note_changed(note_set_pinned_at(conn, note_id, top + 1.0)));
    // An archived or trashed note takes its sort but does not raise the cached top, which must
    // equal what the query in top would find.
    if (current.live) tops.raise(current.stack_id, top + 1.0);
  } else {
    // Also reached when pinning a note that is already pinned: the row is written and the change
    // logged all the same.
    QUILLORY_TRY(note_changed(note_set_pinned(conn, note_id, pinned)));
  }
  return record_change(conn, device_id, note_id, change_fields::pin, stamp);
}

Status store_note_apply_pin(Connection& conn, std::string_view device_id, std::string_view note_id, bool pinned) {
  // A fresh cache reads the stack's pinned group anew, so this form suits a single pin.
  PinnedTops tops;
  return store_note_apply_pin(conn, device_id, note_id, pinned, tops);
}

Status store_note_apply_color(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::optional<PaperColor> color) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto changed, note_set_color(conn, note_id, color));
  if (changed == 0) return fail(CoreError::not_found());
  return record_change(conn, device_id, note_id, change_fields::color, stamp);
}

Status store_note_apply_show_more(Connection& conn, std::string_view device_id, std::string_view note_id,
                                  bool show_more) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  // Folding is how the note is shown, not what it says: touched_at moves so the
  // "last touched" sort sees it, but modified_at stays.
  QUILLORY_TRY_ASSIGN(auto stack_id,
                      error_if_no_row(note_set_show_more(conn, note_id, show_more, stamp), CoreError::not_found()));
  // Logged directly and not through record_change, which would stamp modified_at as well. The
  // stack id comes from the update itself, so no separate read is needed.
  QUILLORY_TRY(
      change_log_insert(conn, note_id, stack_id, ChangeOp::upsert, change_fields::show_more, device_id, stamp));
  return {};
}

Status store_note_touch(Connection& conn, std::string_view note_id) {
  return note_changed(note_set_touched(conn, note_id, time_now_ms()));
}

Status note_touch_accessor(const Store& store, std::string_view note_id) {
  return store_write(store, [&](Connection& c) { return store_note_touch(c, note_id); });
}

Status store_note_apply_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                             std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto stack_known, store_stack_exists(conn, stack_id));
  // Checked before anything is written to the note, so an unknown target stack is answered as
  // not_found and does not depend on the update failing.
  if (!stack_known) return fail(CoreError::not_found());
  QUILLORY_TRY_ASSIGN(auto old_stack,
                      error_if_no_row(query_row_text(conn, "SELECT stack_id FROM notes WHERE id = ?1", {note_id}),
                                      CoreError::not_found()));

  QUILLORY_TRY(note_changed(note_set_stack(conn, note_id, stack_id)));
  if (old_stack != stack_id) {
    // Must come before the insert for the old stack: done afterwards, it could carry that new row
    // along to the new stack, and the old stack's sync would miss the departure.
    QUILLORY_TRY(change_log_move_stack(conn, note_id, old_stack, stack_id));
    // The old stack's sync must learn that the note left it.
    QUILLORY_TRY(change_log_insert(conn, note_id, old_stack, ChangeOp::upsert, change_fields::stack, device_id, stamp));
  }
  // A move from A to B thus ends with one new row under A and one under B, both with the same
  // stamp. A move within A leaves just this one.
  return record_change(conn, device_id, note_id, change_fields::stack, stamp);
}

}  // namespace quillory
