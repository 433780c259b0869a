/*
 * Archives, trashes, restores and deletes notes, and writes a change-log row for each note
 * affected by a user's action. The entries open a transaction and pass the store's device id to a
 * body; the four archive and trash entries share one body and differ only in column and direction.
 * The row functions report which notes they changed, with their stacks, and that list drives both
 * the log and the returned count. Removal for sync takes a separate path that clears the log.
 */
#include "core/store/stream/note_removal.h"

#include <chrono>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/store/change_log/change_log.h"
#include "core/store/change_log/change_log_rows.h"
#include "core/store/clock.h"
#include "core/store/notes/note_rows.h"

namespace quillory {

namespace {

// The ids once each, first occurrence first, so a repeat in a later slice does
// not count (or log) the same note twice.
std::vector<std::string> distinct_ids(std::span<const std::string> ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  // Holds views into the caller's strings, not into `out`, so they stay valid while `out` is
  // filled.
  std::unordered_set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// One "delete" row per deleted note: the tombstones other PCs learn from.
Status log_deletions(Connection& conn, std::string_view device_id, const std::vector<NoteInStack>& deleted) {
  // One stamp serves the whole batch. Callers come here only with a non-empty list, so the clock
  // does not tick for nothing.
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  for (const auto& d : deleted) {
    if (auto r = change_log_insert(conn, d.id, d.stack_id, ChangeOp::remove, change_fields::all, device_id, stamp);
        !r) {
      return r;
    }
  }
  return {};
}

Result<std::uint32_t> set_removed_entry(const Store& store, std::span<const std::string> ids, RemovalColumn column,
                                        bool set) {
  // Returns before the transaction; the body itself would answer an empty list with not_found.
  if (ids.empty()) return 0u;
  return store_write(store, [&](Connection& c) {
    return store_notes_set_removed(c, store.device_id(), ids, column, set);
  });
}

}  // namespace

Result<std::uint32_t> store_notes_set_removed(Connection& conn, std::string_view device_id,
                                              std::span<const std::string> note_ids, RemovalColumn column, bool set) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  const std::vector<std::string> ids = distinct_ids(note_ids);
  std::optional<Timestamp> value;
  // Left empty, the value clears the column. The stamp is still passed on separately, because
  // modified_at moves in both directions.
  if (set) value = stamp;
  QUILLORY_TRY_ASSIGN(auto changed, note_rows_set_removed(conn, ids, column, value, stamp));
  // An error only when no id matched: two known ids and one unknown answer 2. The error also makes
  // the caller's transaction undo the clock tick above.
  if (changed.empty()) return fail(CoreError::not_found());
  for (const auto& c : changed) {
    QUILLORY_TRY(
        change_log_insert(conn, c.id, c.stack_id, ChangeOp::upsert, change_fields::lifecycle, device_id, stamp));
  }
  return static_cast<std::uint32_t>(changed.size());
}

Result<std::uint32_t> note_archive_accessor(const Store& store, std::span<const std::string> note_ids) {
  return set_removed_entry(store, note_ids, RemovalColumn::archived_at, true);
}
Result<std::uint32_t> note_unarchive_accessor(const Store& store, std::span<const std::string> note_ids) {
  return set_removed_entry(store, note_ids, RemovalColumn::archived_at, false);
}
Result<std::uint32_t> note_trash_accessor(const Store& store, std::span<const std::string> note_ids) {
  return set_removed_entry(store, note_ids, RemovalColumn::deleted_at, true);
}
Result<std::uint32_t> note_restore_accessor(const Store& store, std::span<const std::string> note_ids) {
  return set_removed_entry(store, note_ids, RemovalColumn::deleted_at, false);
}

Result<std::uint32_t> store_notes_purge(Connection& conn, std::string_view device_id,
                                        std::span<const std::string> note_ids) {
  QUILLORY_TRY_ASSIGN(auto deleted, note_rows_delete(conn, note_ids));
  if (deleted.empty()) return fail(CoreError::not_found());
  // The rows are gone by now, so the stack ids for the tombstones must come from the list the
  // delete returned.
  QUILLORY_TRY(log_deletions(conn, device_id, deleted));
  return static_cast<std::uint32_t>(deleted.size());
}

Result<std::uint32_t> note_purge_accessor(const Store& store, std::span<const std::string> note_ids) {
  if (note_ids.empty()) return 0u;
  return store_write(store, [&](Connection& c) { return store_notes_purge(c, store.device_id(), note_ids); });
}

Result<std::uint32_t> store_trash_purge(Connection& conn, std::string_view device_id, std::uint32_t days) {
  std::optional<Timestamp> cutoff;
  // With 30 days the cutoff is 720 hours before now. With 0 it stays empty, which selects every
  // trashed note.
  if (days != 0) cutoff = time_now_ms() - std::chrono::days(days);
  QUILLORY_TRY_ASSIGN(auto deleted, note_rows_delete_trashed(conn, cutoff));
  // Unlike a purge by id, finding nothing is a success here: no ids were named that could be
  // missing.
  if (deleted.empty()) return 0u;
  QUILLORY_TRY(log_deletions(conn, device_id, deleted));
  return static_cast<std::uint32_t>(deleted.size());
}

Result<std::uint32_t> store_trash_empty(const Store& store, std::uint32_t days) {
  return store_write(store, [&](Connection& c) { return store_trash_purge(c, store.device_id(), days); });
}

Status store_delete_note_rows(Connection& conn, std::string_view note_id) {
  // The number of deleted rows is ignored, so the log is cleared even when the note row has
  // already gone.
  QUILLORY_TRY(note_row_delete(conn, note_id));
  return change_log_forget_note(conn, note_id);
}

}  // namespace quillory
