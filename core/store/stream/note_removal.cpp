#include "core/store/notes/note_rows.h"
#include "core/store/stream/note_removal.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/store/clock.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/note_load.h"
#include "core/store/notes/sql_id_list.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {

using notes_detail::for_each_chunk;
using notes_detail::sql_placeholders;

constexpr std::size_t kIdsPerStatement = 250;

// A note a statement changed or deleted, with the stack it was in.
struct NoteInStack {
  std::string id;
  std::string stack_id;
};

SqlResult<NoteInStack> note_in_stack(const Row& r) {
  auto id = r.text(0);
  if (!id) return sql_fail(std::move(id.error()));
  auto stack = r.text(1);
  if (!stack) return sql_fail(std::move(stack.error()));
  return NoteInStack{std::move(*id), std::move(*stack)};
}

// Column names come from this closed list only, never from a caller's text.
std::string_view column_sql(RemovalColumn column) {
  switch (column) {
    case RemovalColumn::archived_at: return "archived_at";
    case RemovalColumn::deleted_at: return "deleted_at";
  }
  return "archived_at";
}

// The ids once each, first occurrence first, so a repeat in a later slice does
// not count (or log) the same note twice.
std::vector<std::string> distinct_ids(std::span<const std::string> ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  std::unordered_set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// Runs `sql_of(n)` once per slice of the ids, binding `leading` before the
// slice's ids, and collects the (id, stack) pairs the statements return.
template <class SqlOf>
Result<std::vector<NoteInStack>> returning_per_slice(Connection& conn, std::span<const std::string> ids,
                                                     const std::vector<SqlValue>& leading, SqlOf&& sql_of) {
  std::vector<NoteInStack> pairs;
  auto done = for_each_chunk(ids, kIdsPerStatement, [&](std::span<const std::string> slice) -> Status {
    std::vector<SqlValue> values = leading;
    values.reserve(leading.size() + slice.size());
    for (const auto& id : slice) values.emplace_back(id);
    auto got = core_result(query_rows(conn, sql_of(slice.size()), values, note_in_stack));
    if (!got) return fail(std::move(got.error()));
    std::move(got->begin(), got->end(), std::back_inserter(pairs));
    return {};
  });
  if (!done) return fail(std::move(done.error()));
  return pairs;
}

// One "delete" row per deleted note: the tombstones other PCs learn from.
Status log_deletions(Connection& conn, std::string_view device_id, const std::vector<NoteInStack>& deleted) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  for (const auto& d : deleted) {
    if (auto r = change_log_insert(conn, d.id, d.stack_id, ChangeOp::remove, change_fields::all, device_id, *stamp);
        !r) {
      return r;
    }
  }
  return {};
}

Result<std::uint32_t> set_removed_entry(const Store& store, std::span<const std::string> ids, RemovalColumn column,
                                        bool set) {
  if (ids.empty()) return 0u;
  return store_write(store, [&](Connection& c) {
    return store_notes_set_removed(c, store.device_id(), ids, column, set);
  });
}

}  // namespace

Result<std::uint32_t> store_notes_set_removed(Connection& conn, std::string_view device_id,
                                              std::span<const std::string> note_ids, RemovalColumn column, bool set) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  const std::vector<std::string> ids = distinct_ids(note_ids);
  const std::string head = "UPDATE notes SET " + std::string(column_sql(column)) + " = ?1, modified_at = ?2 WHERE id IN (";
  const std::vector<SqlValue> leading{set ? SqlValue(*stamp) : SqlValue(), SqlValue(*stamp)};
  auto changed = returning_per_slice(conn, ids, leading, [&](std::size_t n) {
    return head + sql_placeholders(n) + ") RETURNING id, stack_id";
  });
  if (!changed) return fail(std::move(changed.error()));
  if (changed->empty()) return fail(CoreError::not_found());
  for (const auto& c : *changed) {
    if (auto r = change_log_insert(conn, c.id, c.stack_id, ChangeOp::upsert, change_fields::lifecycle, device_id, *stamp);
        !r) {
      return fail(std::move(r.error()));
    }
  }
  return static_cast<std::uint32_t>(changed->size());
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
  auto deleted = returning_per_slice(conn, note_ids, {}, [](std::size_t n) {
    return "DELETE FROM notes WHERE id IN (" + sql_placeholders(n) + ") RETURNING id, stack_id";
  });
  if (!deleted) return fail(std::move(deleted.error()));
  if (deleted->empty()) return fail(CoreError::not_found());
  QUILLORY_TRY(log_deletions(conn, device_id, *deleted));
  return static_cast<std::uint32_t>(deleted->size());
}

Result<std::uint32_t> note_purge_accessor(const Store& store, std::span<const std::string> note_ids) {
  if (note_ids.empty()) return 0u;
  return store_write(store, [&](Connection& c) { return store_notes_purge(c, store.device_id(), note_ids); });
}

Result<std::uint32_t> store_trash_purge(Connection& conn, std::string_view device_id, std::uint32_t days) {
  Result<std::vector<NoteInStack>> deleted;
  if (days == 0) {
    deleted = core_result(query_rows(conn, "DELETE FROM notes WHERE deleted_at IS NOT NULL RETURNING id, stack_id", {},
                                     note_in_stack));
  } else {
    const Timestamp cutoff = time_now_ms() - std::chrono::days(days);
    deleted = core_result(query_rows(
        conn, "DELETE FROM notes WHERE deleted_at IS NOT NULL AND deleted_at < ?1 RETURNING id, stack_id", {cutoff},
        note_in_stack));
  }
  if (!deleted) return fail(std::move(deleted.error()));
  if (deleted->empty()) return 0u;
  QUILLORY_TRY(log_deletions(conn, device_id, *deleted));
  return static_cast<std::uint32_t>(deleted->size());
}

Result<std::uint32_t> store_trash_empty(const Store& store, std::uint32_t days) {
  return store_write(store, [&](Connection& c) { return store_trash_purge(c, store.device_id(), days); });
}

Status store_delete_note_rows(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY(note_row_delete(conn, note_id));
  if (auto r = core_result(execute(conn, "DELETE FROM change_log WHERE note_id = ?1", {note_id})); !r) {
    return fail(std::move(r.error()));
  }
  return {};
}

Result<RemovedNotes> notes_removed_accessor(const Store& store, bool trashed, std::uint32_t limit) {
  const std::uint32_t capped = std::min(limit, kRemovedNotesMax);
  const std::string_view count_sql =
      trashed ? "SELECT COUNT(*) FROM notes WHERE deleted_at IS NOT NULL"
              : "SELECT COUNT(*) FROM notes WHERE archived_at IS NOT NULL AND deleted_at IS NULL";
  const std::string_view ids_sql =
      trashed ? "SELECT id FROM notes WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id DESC LIMIT ?1"
              : "SELECT id FROM notes WHERE archived_at IS NOT NULL AND deleted_at IS NULL "
                "ORDER BY archived_at DESC, id DESC LIMIT ?1";
  return store_write(store, [&](Connection& c) -> Result<RemovedNotes> {
    auto total = core_result(query_row_count_u32_no_params(c, count_sql));
    if (!total) return fail(std::move(total.error()));
    auto ids = core_result(query_rows(c, ids_sql, {capped}, rows::text0));
    if (!ids) return fail(std::move(ids.error()));
    auto notes = store_notes_load(c, store.device_id(), *ids);
    if (!notes) return fail(std::move(notes.error()));
    return RemovedNotes{std::move(*notes), *total};
  });
}

}  // namespace quillory
