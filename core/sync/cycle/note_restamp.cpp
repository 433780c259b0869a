/*
 * Squares a local note with a pulled version X over one database connection. The reset step
 * compares the note with its base and copies drifted fields from X; the restamp step then either
 * saves X as the new base and logs a change under a fresh clock tick, or stores X as held. Which
 * of the two happens depends on X's body being closed and on the note having a vault entry here.
 * Both steps end in success when there is nothing to do.
 */
#include "core/sync/cycle/note_restamp.h"

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/query.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/local_note_parts.h"
#include "core/sync/cycle/note_apply.h"
#include "core/sync/cycle/note_differs.h"
#include "core/sync/cycle/note_row_write.h"
#include "core/sync/cycle/stamped_merge.h"
#include "core/sync/sync_held.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

namespace {

constexpr std::uint32_t kResettable = change_fields::pin | change_fields::color | change_fields::tags |
                                      change_fields::dates | change_fields::kind | change_fields::show_more;

Result<bool> exists(Connection& conn, std::string_view sql, std::string_view id) {
  return core_result(query_row(conn, sql, {id}, rows::bool0));
}

}  // namespace

Status sync_note_reset_unrecorded_fields(Connection& conn, std::string_view device_id, const NoteFile& x) {
  QUILLORY_TRY_ASSIGN(auto local, sync_local_note_read(conn, device_id, x.id, SealedBodies::withdraw));
  if (!local.row || !local.file) return {};
  // An empty answer, or differences only in fields outside the mask, ends the step with nothing
  // written.
  const auto differs = sync_note_differs(local);
  if (!differs || (*differs & kResettable) == 0) return {};
  NoteFile copy = note_file_clone(*local.file);
  note_file_take_fields(copy, x, *differs & kResettable);
  // Passing the note's own stack and no prepared body keeps the write from moving the note or
  // touching its text.
  return sync_note_row_write(conn, device_id, copy, local.row->stack_id, &*local.row, nullptr);
}

Status sync_note_restamp_or_hold(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                 const NoteFile& x) {
  QUILLORY_TRY_ASSIGN(auto here, exists(conn, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1)", x.id));
  if (!here) return {};
  // Has to come before clock_tick, so that the tick lands after X's newest stamp.
  if (auto newest = sync_note_newest_stamp(x)) QUILLORY_TRY(clock_observe(conn, *newest));
  QUILLORY_TRY_ASSIGN(auto sealed, exists(conn, "SELECT EXISTS(SELECT 1 FROM vault_entries WHERE note_id = ?1)", x.id));

  if (!body_is_closed(x.body.value) || sealed) {
    NoteFile base = note_file_clone(x);
    QUILLORY_TRY_ASSIGN(auto stored, sync_note_base_read(conn, x.id));
    // The base takes X's fields, but joining the vectors keeps what the stored base had already
    // seen.
    if (stored) base.vv = vv_union(base.vv, stored->vv);
    QUILLORY_TRY(sync_note_base_save(conn, stack_id, base));
    QUILLORY_TRY_ASSIGN(auto t, clock_tick(conn));
    // A note sealed here has every field stamped anew except its body.
    const std::uint32_t fields = sealed ? change_fields::all & ~change_fields::body : change_fields::all;
    return change_log_record_note(conn, device_id, x.id, fields, t, NoteStamping::modified_only);
  }

  QUILLORY_TRY_ASSIGN(auto body_stamp, note_body_stamp(conn, x.id));
  return sync_held_save(conn, x.id, body_stamp ? *body_stamp : std::nullopt, x.body.stamp, x);
}

Status sync_note_restamp_tx(const Store& store, std::string_view stack_id, std::string_view device_id,
                            const NoteFile& x) {
  return store_write(store, [&](Connection& c) { return sync_note_restamp_or_hold(c, device_id, stack_id, x); });
}

Status sync_note_apply_restamp_tx(const Store& store, std::string_view stack_id, std::string_view device_id,
                                  const NoteFile& x) {
  return store_write(store, [&](Connection& c) -> Status {
    // Has to run first: the restamp replaces the base and records changes, the very things that
    // show which fields drifted.
    QUILLORY_TRY(sync_note_reset_unrecorded_fields(c, device_id, x));
    return sync_note_restamp_or_hold(c, device_id, stack_id, x);
  });
}

}  // namespace quillory
