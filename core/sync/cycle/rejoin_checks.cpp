/*
 * Decides, note by note, how this PC's copy is squared with the last synced version and the drive.
 * sync_recovery_checks cuts the stack's known ids into batches, store_write_sync_note_moves runs
 * each batch in one write transaction, and rejoin_check or catch_up_check then settles each note
 * by logging a change, deleting its rows, moving it or holding a version. The catch-up's answer of
 * true leaves the note to the pull, and those ids are gathered into the recovery set. The order of
 * the tests inside a check matters, since later branches can delete the note.
 */
#include "core/sync/cycle/rejoin_checks.h"

#include <algorithm>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_state_rows.h"
#include "core/store/notes/note_sync_writes.h"
#include "core/store/query.h"
#include "core/store/stream/note_removal.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/note_differs.h"
#include "core/sync/cycle/stack_exists.h"
#include "core/sync/reads/pass_reads.h"
#include "core/sync/sync_held.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

// Borrows everything it holds, so it must not outlive the call it is built for.
struct CheckInput {
  Connection& conn;
  std::string_view device_id;
  std::string_view stack_id;
  std::string_view note_id;
  const RecoveryDriveListing& listing;
};

// A sealed body another PC wrote is never pushed from here.
std::uint32_t without_foreign_sealed_body(const LocalNoteRow& row, std::string_view device_id, std::uint32_t mask) {
  // A sealed row without a body stamp keeps its body bit. If the body was the only bit set, the
  // result is 0 and callers treat the note as having nothing to record.
  if (row.sealed && row.body_stamp && row.body_stamp->device != device_id) mask &= ~sync_field::body;
  return mask;
}

// Ticks the clock for each note marked, so the change carries a new stamp. Callers pass a mask
// that is not 0.
Status mark_fields(const CheckInput& in, std::uint32_t mask) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(in.conn));
  return change_log_record_note(in.conn, in.device_id, in.note_id, mask, stamp, NoteStamping::modified_only);
}

// Logs an upsert with field mask 0: no field changed, but the note's file has to be written again.
Status mark_rewrite(const CheckInput& in) {
  return change_log_mark_upsert(in.conn, in.device_id, in.note_id, in.stack_id);
}

Status remove_note(const CheckInput& in) { return store_delete_note_rows(in.conn, in.note_id); }

// The mask of fields that moved without a record, or every field when no
// comparison could be made, less a sealed body of another PC.
std::uint32_t unrecorded_fields(const LocalNote& note, std::string_view device_id, std::uint32_t without_compare) {
  // Needs note.row to be set. The fallback differs by mode: a rejoin passes all fields, a catch-up
  // passes 0.
  const auto differs = sync_note_differs(note);
  return without_foreign_sealed_body(*note.row, device_id, differs ? *differs : without_compare);
}

// True also guarantees that the base is present, which catch_up_check relies on before it reads
// the base's body.
bool base_lives_in(const std::optional<NoteFile>& base, std::string_view stack_id) {
  return base && !base->is_tombstone() && base->stack.value == stack_id;
}

Result<bool> own_file_recorded(const CheckInput& in) {
  QUILLORY_TRY_ASSIGN(auto own, sync_note_file_ref_get(in.conn, in.stack_id, in.note_id));
  return own.has_value();
}

Status rejoin_check(const CheckInput& in) {
  QUILLORY_TRY_ASSIGN(auto read, sync_local_note_read(in.conn, in.device_id, in.note_id, SealedBodies::withdraw));
  const LocalNote& note = read;
  if (!note.row || note.row->stack_id != in.stack_id) return {};

  // Comes before any removal, so a note edited here without a record is pushed even when the drive
  // no longer has it. A changed colour alone gives mask 8; a note never synced gives all fields,
  // 511.
  const std::uint32_t mask = unrecorded_fields(note, in.device_id, sync_field::all);
  if (mask != 0) return mark_fields(in, mask);

  if (!note.base || note.pending.any() || in.listing.notes.contains(std::string(in.note_id))) return {};
  QUILLORY_TRY_ASSIGN(auto own, own_file_recorded(in));
  if (own) return {};

  // The author's folder without the note means a removal, but only if the note is also on record
  // as synced in this stack. If the folder is gone too, nobody there removed it, and the note is
  // written again.
  if (in.listing.devices.contains(note.base->author)) {
    QUILLORY_TRY_ASSIGN(auto synced, sync_note_exists(in.conn, in.stack_id, in.note_id));
    if (synced) return remove_note(in);
  }
  return mark_rewrite(in);
}

// Expects a note with a row and pending changes. Returning false leaves those changes in place for
// the push, except where the note is removed.
Result<bool> catch_up_pending(const CheckInput& in, const LocalNote& note, bool synced_before, bool on_drive,
                              bool own) {
  if (!synced_before) return false;
  if (on_drive || own) return on_drive;
  if (note.row->sealed) return false;
  const auto& base = note.base;
  // The marker is looked up in the store because base may be null here. Without a marker the note
  // stays as it is.
  if (!base || !body_is_closed(base->body.value)) {
    QUILLORY_TRY_ASSIGN(auto marker, sync_note_base_is_sealed_marker(in.conn, in.stack_id, in.note_id));
    if (marker) QUILLORY_TRY(remove_note(in));
    return false;
  }
  // The row is plain while the last synced body is closed, so both stamps and the base are saved
  // as a held version instead of one side being dropped.
  QUILLORY_TRY(sync_held_save(in.conn, in.note_id, note.row->body_stamp, base->body.stamp, *base));
  return false;
}

// Expects a row in this stack, a sync record and no pending change.
Result<bool> catch_up_settled(const CheckInput& in, const LocalNote& note, bool on_drive, bool own) {
  const auto& base = note.base;
  // The restore brought the row back although the last synced state is a deletion or is missing.
  if (!base || base->is_tombstone()) {
    QUILLORY_TRY(remove_note(in));
    return false;
  }
  // A failed comparison counts as no difference here, so only a proven one, such as mask 8, makes
  // the pull take the note in.
  if (on_drive) {
    const auto differs = sync_note_differs(note);
    return differs.has_value() && *differs != 0;
  }
  if (own) return false;
  const std::string& base_stack = base->stack.value;
  // A note restored into B but last synced in A goes back to A with no change logged. If A no
  // longer exists, the note is judged by its author's folder below.
  if (base_stack != in.stack_id) {
    QUILLORY_TRY_ASSIGN(auto exists, sync_stack_exists(in.conn, base_stack));
    if (exists) {
      QUILLORY_TRY(note_set_stack(in.conn, in.note_id, base_stack));
      return false;
    }
  }
  // No sync record is looked up as in rejoin_check, because the caller has already found one. A
  // difference from the base does not keep the note either, since the mask is only worked out
  // afterwards.
  if (in.listing.devices.contains(base->author)) {
    QUILLORY_TRY(remove_note(in));
    return false;
  }
  const std::uint32_t mask = unrecorded_fields(note, in.device_id, 0);
  QUILLORY_TRY(mask != 0 ? mark_fields(in, mask) : mark_rewrite(in));
  return false;
}

Result<bool> catch_up_check(const CheckInput& in) {
  QUILLORY_TRY_ASSIGN(auto read, sync_local_note_read(in.conn, in.device_id, in.note_id, SealedBodies::withdraw));
  const LocalNote& note = read;
  QUILLORY_TRY_ASSIGN(auto synced_before, sync_note_exists(in.conn, in.stack_id, in.note_id));
  const bool on_drive = in.listing.notes.contains(std::string(in.note_id));
  const bool lives_here = base_lives_in(note.base, in.stack_id);

  // The backup lost this note. It is fetched again only if its base lives in this stack and its
  // body was not withdrawn.
  if (!note.row) return on_drive && lives_here && !body_is_withdrawn(note.base->body.value);
  // The row sits in another stack while the base belongs here; pending changes keep the drive's
  // version from being taken in.
  if (note.row->stack_id != in.stack_id) return on_drive && lives_here && !note.pending.any();

  // Looked up only for a note missing from the drive, so own and on_drive are not both true.
  bool own = false;
  if (!on_drive) {
    QUILLORY_TRY_ASSIGN(auto recorded, own_file_recorded(in));
    own = recorded;
  }
  // Pending notes branch off first, because catch_up_settled may delete a note on grounds that
  // ignore changes not yet pushed.
  if (note.pending.any()) return catch_up_pending(in, note, synced_before, on_drive, own);
  if (synced_before) return catch_up_settled(in, note, on_drive, own);
  // With neither a base, a file nor a sync record, the note is new to the drive and is pushed
  // whole.
  if (note.base || on_drive) return on_drive;
  QUILLORY_TRY(mark_fields(in, sync_field::all));
  return false;
}

}  // namespace

Status sync_note_rejoin_check(Connection& conn, std::string_view device_id, std::string_view stack_id,
                              std::string_view note_id, const RecoveryDriveListing& listing) {
  return rejoin_check({conn, device_id, stack_id, note_id, listing});
}

Result<bool> sync_note_catch_up_check(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                      std::string_view note_id, const RecoveryDriveListing& listing) {
  return catch_up_check({conn, device_id, stack_id, note_id, listing});
}

Result<std::vector<std::string>> store_write_sync_note_moves(const Store& store, std::span<const std::string> ids,
                                                             RecoveryMode mode, std::string_view device_id,
                                                             std::string_view stack_id,
                                                             const RecoveryDriveListing& listing) {
  // One failed check fails the whole batch and rolls back the marks and removals made before it.
  return store_write(store, [&](Connection& conn) -> Result<std::vector<std::string>> {
    std::vector<std::string> take_in;
    for (const std::string& id : ids) {
      const CheckInput in{conn, device_id, stack_id, id, listing};
      // Every mode but catch_up takes the rejoin path, so mode none has to be stopped earlier, as
      // sync_recovery_checks does.
      if (mode != RecoveryMode::catch_up) {
        QUILLORY_TRY(rejoin_check(in));
        continue;
      }
      QUILLORY_TRY_ASSIGN(auto take, catch_up_check(in));
      if (take) take_in.push_back(id);
    }
    return take_in;
  });
}

Result<std::set<std::string>> sync_recovery_checks(const Store& store, RecoveryMode mode, std::string_view device_id,
                                                   std::string_view stack_id, const RecoveryDriveListing& listing) {
  if (mode == RecoveryMode::none) return std::set<std::string>{};
  QUILLORY_TRY_ASSIGN(auto known, sync_stack_known_note_ids(store, stack_id));
  std::set<std::string> recovery;
  const std::span<const std::string> all(known);
  // With 450 ids the batches are 200, 200 and 50. Batches already committed stay so if a later one
  // fails, though the caller then gets the error and no set.
  for (std::size_t at = 0; at < all.size(); at += kRecoveryBatchMax) {
    QUILLORY_TRY_ASSIGN(
        auto take_in, store_write_sync_note_moves(store, all.subspan(at, std::min(kRecoveryBatchMax, all.size() - at)),
                                                  mode, device_id, stack_id, listing));
    recovery.insert(take_in.begin(), take_in.end());
  }
  return recovery;
}

}  // namespace quillory
