#include "core/store/notes/note_rows.h"
#include "core/store/stream/note_lifecycle.h"

#include <string>
#include <utility>

#include "core/store/stacks/stack_rows.h"
#include "core/store/clock.h"
#include "core/json/json_enum.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/note_load.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {

// A statement that must change the note's row; none changed: `not_found`.
Status update_note(Connection& conn, std::string_view sql, Params params) {
  auto changed = core_result(execute(conn, sql, params));
  if (!changed) return fail(std::move(changed.error()));
  if (*changed == 0) return fail(CoreError::not_found());
  return {};
}

// Stamps the note for a change sync must carry.
Status record_change(Connection& conn, std::string_view device_id, std::string_view note_id, std::uint32_t fields,
                     Timestamp stamp) {
  return change_log_record_note(conn, device_id, note_id, fields, stamp, NoteStamping::modified_and_touched);
}

// Runs a change and answers the note as stored after it.
template <class Change>
Result<Note> change_and_load(Connection& conn, std::string_view device_id, std::string_view note_id,
                             Change&& change) {
  QUILLORY_TRY(change());
  return store_note_load(conn, device_id, note_id);
}

template <class F>
auto in_write(const Store& store, F&& body) {
  return store_write(store, [&](Connection& c) { return body(c, store.device_id()); });
}

}  // namespace

Status store_note_apply_pin(Connection& conn, std::string_view device_id, std::string_view note_id, bool pinned) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  auto current =
      error_if_no_row(query_row_text_and_flag(conn, "SELECT stack_id, pinned FROM notes WHERE id = ?1", {note_id}),
                      CoreError::not_found());
  if (!current) return fail(std::move(current.error()));
  const auto& [stack_id, is_pinned] = *current;

  if (pinned && !is_pinned) {
    // Only live pinned notes count: a pinned note waiting in the Archive or the
    // Trash must not push the group's sorts up.
    auto top = core_result(query_row(conn,
                                     "SELECT COALESCE(MAX(sort), 0) FROM notes WHERE stack_id = ?1 AND pinned = 1 "
                                     "AND deleted_at IS NULL AND archived_at IS NULL",
                                     {stack_id}, rows::number0));
    if (!top) return fail(std::move(top.error()));
    if (auto r = update_note(conn, "UPDATE notes SET pinned = 1, sort = ?1 WHERE id = ?2", {*top + 1.0, note_id}); !r) {
      return fail(std::move(r.error()));
    }
  } else if (auto r = update_note(conn, "UPDATE notes SET pinned = ?1 WHERE id = ?2", {pinned, note_id}); !r) {
    return fail(std::move(r.error()));
  }
  return record_change(conn, device_id, note_id, change_fields::pin, *stamp);
}

Result<Note> store_note_pin(Connection& conn, std::string_view device_id, std::string_view note_id, bool pinned) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_pin(conn, device_id, note_id, pinned); });
}

Result<Note> note_pin_accessor(const Store& store, std::string_view note_id, bool pinned) {
  return in_write(store, [&](Connection& c, std::string_view device) { return store_note_pin(c, device, note_id, pinned); });
}

Status store_note_apply_color(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::optional<PaperColor> color) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  auto changed = note_set_color(conn, note_id, color);
  if (!changed) return fail(std::move(changed.error()));
  if (*changed == 0) return fail(CoreError::not_found());
  return record_change(conn, device_id, note_id, change_fields::color, *stamp);
}

Result<Note> store_note_set_color(Connection& conn, std::string_view device_id, std::string_view note_id,
                                  std::optional<PaperColor> color) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_color(conn, device_id, note_id, color); });
}

Result<Note> note_set_color_accessor(const Store& store, std::string_view note_id, std::optional<PaperColor> color) {
  return in_write(store,
                  [&](Connection& c, std::string_view device) { return store_note_set_color(c, device, note_id, color); });
}

Result<Note> store_note_set_show_more(Connection& conn, std::string_view device_id, std::string_view note_id,
                                      bool show_more) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  // Folding is how the note is shown, not what it says: touched_at moves so the
  // "last touched" sort sees it, but modified_at stays.
  auto stack_id = error_if_no_row(
      query_row_text(conn, "UPDATE notes SET show_more = ?1, touched_at = ?2 WHERE id = ?3 RETURNING stack_id",
                     {show_more, *stamp, note_id}),
      CoreError::not_found());
  if (!stack_id) return fail(std::move(stack_id.error()));
  if (auto r = change_log_insert(conn, note_id, *stack_id, ChangeOp::upsert, change_fields::show_more, device_id,
                                 *stamp);
      !r) {
    return fail(std::move(r.error()));
  }
  return store_note_load(conn, device_id, note_id);
}

Result<Note> note_set_show_more_accessor(const Store& store, std::string_view note_id, bool show_more) {
  return in_write(store, [&](Connection& c, std::string_view device) {
    return store_note_set_show_more(c, device, note_id, show_more);
  });
}

Status store_note_touch(Connection& conn, std::string_view note_id) {
  return update_note(conn, "UPDATE notes SET touched_at = ?1 WHERE id = ?2", {time_now_ms(), note_id});
}

Status note_touch_accessor(const Store& store, std::string_view note_id) {
  return store_write(store, [&](Connection& c) { return store_note_touch(c, note_id); });
}

Status store_note_apply_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                             std::string_view stack_id) {
  auto stamp = clock_tick(conn);
  if (!stamp) return fail(std::move(stamp.error()));
  auto stack_known = store_stack_exists(conn, stack_id);
  if (!stack_known) return fail(std::move(stack_known.error()));
  if (!*stack_known) return fail(CoreError::not_found());
  auto old_stack = error_if_no_row(query_row_text(conn, "SELECT stack_id FROM notes WHERE id = ?1", {note_id}),
                                   CoreError::not_found());
  if (!old_stack) return fail(std::move(old_stack.error()));

  if (auto r = update_note(conn, "UPDATE notes SET stack_id = ?1, manual_rank = 0 WHERE id = ?2", {stack_id, note_id});
      !r) {
    return fail(std::move(r.error()));
  }
  if (*old_stack != stack_id) {
    if (auto moved = change_log_move_stack(conn, note_id, *old_stack, stack_id); !moved) {
      return fail(std::move(moved.error()));
    }
    // The old stack's sync must learn that the note left it.
    if (auto r = change_log_insert(conn, note_id, *old_stack, ChangeOp::upsert, change_fields::stack, device_id, *stamp);
        !r) {
      return fail(std::move(r.error()));
    }
  }
  return record_change(conn, device_id, note_id, change_fields::stack, *stamp);
}

Result<Note> store_note_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                             std::string_view stack_id) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_move(conn, device_id, note_id, stack_id); });
}

Result<Note> note_move_to_stack_accessor(const Store& store, std::string_view note_id, std::string_view stack_id) {
  return in_write(store,
                  [&](Connection& c, std::string_view device) { return store_note_move(c, device, note_id, stack_id); });
}

}  // namespace quillory
