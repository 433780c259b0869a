#include "core/sync/cycle/note_unmerged.h"

#include <string>
#include <utility>

#include "core/store/clock.h"
#include "core/store/change_log/change_log.h"
#include "core/store/query.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/incoming_body.h"
#include "core/sync/cycle/note_row_write.h"
#include "core/sync/cycle/sealed_from_sync.h"
#include "core/sync/cycle/stack_exists.h"
#include "core/sync/sync_held.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

namespace {

// Whether the version can become a note here: its stack is one of ours and
// it is not a tombstone.
Result<bool> note_can_live_here(Connection& conn, const NoteFile& v) {
  if (v.is_tombstone()) return false;
  return sync_stack_exists(conn, v.stack.value);
}

// Writes the note's row and body; `TooLarge` when the html is over the bound.
Result<ApplyOutcome> write_new_note(Connection& conn, const SyncApplyContext& context, const NoteFile& v) {
  const std::string& stack = v.stack.value;
  if (const auto* html = std::get_if<std::string>(&v.body.value)) {
    QUILLORY_TRY_ASSIGN(auto body, prepare_incoming_body(conn, *html));
    if (!body) return apply_outcome::TooLarge{};
    QUILLORY_TRY(sync_note_row_write(conn, context.device_id, v, stack, nullptr, &*body));
    return apply_outcome::Done{};
  }
  const auto& sealed = std::get<SealedBody>(v.body.value);
  QUILLORY_TRY(sync_note_row_write(conn, context.device_id, v, stack, nullptr, nullptr));
  QUILLORY_TRY(sync_vault_entry_write(conn, context.data_dir, v.id, nullptr, sealed, v.body.stamp));
  return apply_outcome::Done{};
}

}  // namespace

Result<ApplyOutcome> sync_note_write_unmerged(Connection& conn, const SyncApplyContext& context,
                                              std::string_view pulled_stack, const NoteFile& v) {
  QUILLORY_TRY_ASSIGN(auto lives_here, note_can_live_here(conn, v));
  if (lives_here) {
    // A version without a body says nothing about the note's content: it is
    // neither written nor remembered, so a later complete version still counts.
    if (!body_has_value(v.body.value)) return apply_outcome::Done{};
    if (!body_is_withdrawn(v.body.value)) {
      QUILLORY_TRY_ASSIGN(auto written, write_new_note(conn, context, v));
      if (std::holds_alternative<apply_outcome::TooLarge>(written)) return written;
      // Pulled from another stack's folder: the next push files it under its own stack.
      if (v.stack.value != pulled_stack) {
        QUILLORY_TRY(change_log_mark_upsert(conn, context.device_id, v.id, v.stack.value));
      }
    }
  }
  QUILLORY_TRY(sync_note_base_save(conn, pulled_stack, v));
  return apply_outcome::Done{};
}

Status sync_conflict_copy_write(Connection& conn, const SyncApplyContext& context, std::string_view source_note_id,
                                const NoteFile& copy, std::string_view fallback_stack, const ConflictCopyBody& body) {
  QUILLORY_TRY_ASSIGN(auto own_stack, sync_stack_exists(conn, copy.stack.value));
  const std::string_view stack = own_stack ? std::string_view(copy.stack.value) : fallback_stack;

  const auto* html = std::get_if<PreparedBody>(&body);
  QUILLORY_TRY(sync_note_row_write(conn, context.device_id, copy, stack, nullptr, html));
  if (const auto* sealed = std::get_if<SealedBody>(&body)) {
    QUILLORY_TRY(sync_vault_entry_write(conn, context.data_dir, copy.id, nullptr, *sealed, copy.body.stamp));
  }

  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  // A sealed body keeps the stamp of the PC that sealed it: this PC did not write it.
  const std::uint32_t fields = html != nullptr ? change_fields::all : change_fields::all & ~change_fields::body;
  if (auto s =
          change_log_record_note(conn, context.device_id, copy.id, fields, stamp, NoteStamping::modified_and_touched);
      !s) {
    return s;
  }
  return sync_held_copy(conn, source_note_id, copy.id);
}

}  // namespace quillory
