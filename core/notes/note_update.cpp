/*
 * Applies one patch to a note as a chain of steps that feed each other: detection reads the body
 * just stored, and ticking reads the due time and repeat just stored. One clock stamp covers the
 * whole patch, both for the log row and for a plain tick. A body edit based on another stamp
 * leaves the chain early and becomes a separate note. An error can come back after some writes are
 * made, so the caller's transaction has to undo them.
 */
#include "core/notes/note_update.h"

#include <string>
#include <utility>
#include <vector>

#include "core/hints/repeat.h"
#include "core/notes/body_store.h"
#include "core/notes/claude_text_refresh.h"
#include "core/notes/note_create.h"
#include "core/notes/note_detection.h"
#include "core/notes/note_load.h"
#include "core/notes/note_tags.h"
#include "core/notes/prepared_body.h"
#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/body_rows.h"
#include "core/store/notes/note_edit_rows.h"
#include "core/store/notes/note_rows.h"
#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

constexpr std::string_view kBothKinds = "choose a kind or detect it again, not both";
constexpr std::string_view kRepeatBounds = "a repeat runs every 1 to 99 units, on a day of the month from 1 to 31";
constexpr std::string_view kRepeatNeedsDue = "a repeat needs a due time";

// The day is checked just when given. So every 1 with no day passes, while every 0, every 100, or
// day 32 fails.
bool repeat_in_bounds(const Repeat& rule) {
  if (rule.every < 1 || rule.every > 99) return false;
  return !rule.dayOfMonth || (*rule.dayOfMonth >= 1 && *rule.dayOfMonth <= 31);
}

// The rule a set repeat stores, completed from the due time it will run
// from; the validation error when it cannot run.
Result<std::optional<Repeat>> checked_repeat(const NotePatch& patch, const NoteEditState& current) {
  // Untouched and cleared repeats both give an empty rule here; store_note_update tells them apart
  // by looking at patch.repeat again.
  if (!patch.repeat || patch.repeat->is_clear()) return std::optional<Repeat>();
  const Repeat& rule = *patch.repeat->value;
  if (!repeat_in_bounds(rule)) return fail(CoreError::invalid_input(std::string(kRepeatBounds)));
  // The patch's own due time overrides the stored one, even when it clears it. A patch that clears
  // the due time and sets a repeat is therefore refused, whatever is stored.
  std::optional<Timestamp> due = current.due_at;
  if (patch.due_at) due = patch.due_at->value;
  if (!due) return fail(CoreError::invalid_input(std::string(kRepeatNeedsDue)));
  return std::optional<Repeat>(repeat_anchor_to_due(rule, *due));
}

}  // namespace

// Tests whether fields are present, not their values: a checked of false is still an edit, because
// it unticks the note.
bool note_patch_is_empty(const NotePatch& patch) {
  return !patch.html && !patch.kind && !patch.detect_kind && !patch.color && !patch.due_at && !patch.repeat &&
         !patch.checked;
}

std::uint32_t note_patch_change_fields(const NotePatch& patch) {
  std::uint32_t fields = 0;
  if (patch.html) fields |= change_fields::body;
  if (patch.color) fields |= change_fields::color;
  // Due time, repeat and ticking share one bit, so changing all three still adds 64 once. A colour
  // with a due time gives 8 + 64 = 72.
  if (patch.due_at || patch.repeat || patch.checked) fields |= change_fields::dates;
  if (patch.kind || patch.detect_kind) fields |= change_fields::kind;
  return fields;
}

Result<Note> store_note_update(Connection& conn, std::string_view device_id, std::string_view note_id,
                               const NotePatch& patch, NoteStamping stamping) {
  QUILLORY_TRY_ASSIGN(auto sealed, note_is_sealed(conn, note_id));
  if (sealed) return fail(CoreError(ErrorCode::already_vaulted));
  QUILLORY_TRY_ASSIGN(auto current, note_edit_state_read(conn, note_id));

  if (note_patch_is_empty(patch)) return store_note_load(conn, device_id, note_id);

  if (patch.html && patch.base_body_stamp) {
    // There are two levels of optional. Without the outer one the caller asked for no check, and
    // the body is written as is. An empty inner one means the edit began from a body without a
    // stamp, and it matches only if the note still has none.
    const std::optional<Stamp>& base = *patch.base_body_stamp;
    // Stamps compare as instants at millisecond precision plus the device id.
    const bool wins = base == current.body_stamp;
    if (!wins) {
      QUILLORY_TRY_ASSIGN(auto stored, absent_if_no_row(store_body_html(conn, note_id)));
      // Same content means nothing is lost, so no copy is made. Both ways out of this block return
      // before the clock ticks here and before other fields of the patch are applied.
      if (stored && note_body_unchanged(conn, *patch.html, *stored)) {
        return store_note_load(conn, device_id, note_id);
      }
      return store_note_conflict_copy(conn, device_id, note_id, *patch.html);
    }
  }

  if (patch.kind && patch.detect_kind) return fail(CoreError::invalid_input(std::string(kBothKinds)));
  QUILLORY_TRY_ASSIGN(auto repeat, checked_repeat(patch, current));

  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));

  std::optional<PreparedBody> written;
  if (patch.html) {
    QUILLORY_TRY_ASSIGN(auto body, store_body_write(conn, note_id, *patch.html));
    written = std::move(body);
    // A kind picked by hand survives a body edit; a detected one may change with the new text.
    QUILLORY_TRY(store_note_set_hints(conn, note_id, current.kind_source == KindSource::manual, *written));
  }

  if (patch.color) {
    QUILLORY_TRY(note_set_color(conn, note_id, patch.color->value));
  }

  bool due_cleared = false;
  if (patch.due_at) {
    QUILLORY_TRY(note_set_due(conn, note_id, patch.due_at->value));
    if (!patch.due_at->value) {
      // A repeat never outlives the due time it runs from.
      due_cleared = true;
      QUILLORY_TRY(note_set_repeat(conn, note_id, std::nullopt));
    }
  }
  // Once the due time is cleared, a repeat in the patch can only be a clear, since checked_repeat
  // refused a set. That clear is already done above.
  if (patch.repeat && !due_cleared) {
    std::optional<std::string> text;
    if (repeat) text = repeat_to_json(*repeat);
    QUILLORY_TRY(note_set_repeat(conn, note_id, text));
  }

  if (patch.kind) {
    QUILLORY_TRY(note_set_kind(conn, note_id, *patch.kind, KindSource::manual));
  }

  std::optional<PreparedBody> redetected;
  if (patch.detect_kind) {
    // Reads the html back from the store, so a patch with both a body and detection judges the new
    // body, and one with detection alone judges the existing one.
    QUILLORY_TRY_ASSIGN(auto html, error_if_no_row(store_body_html(conn, note_id), CoreError::not_found()));
    QUILLORY_TRY_ASSIGN(auto body, body_prepare(conn, html));
    redetected = std::move(body);
    QUILLORY_TRY(store_note_set_kind(conn, note_id, *redetected));
  }

  if (patch.checked) {
    if (!*patch.checked) {
      QUILLORY_TRY(note_set_checked(conn, note_id, std::nullopt));
    } else {
      // Runs after the due time and repeat are written, so a tick in the same patch rolls from the
      // new values. With a next time the note moves there; without one it is ticked with the
      // patch's stamp, which makes checked_at equal modified_at.
      QUILLORY_TRY_ASSIGN(auto next, store_note_repeat_roll(conn, note_id, time_now_ms()));
      QUILLORY_TRY(next ? note_roll_due(conn, note_id, *next) : note_set_checked(conn, note_id, stamp));
    }
  }

  QUILLORY_TRY(change_log_record_note(conn, device_id, note_id, note_patch_change_fields(patch), stamp,
                                      stamping));

  if (patch.html || patch.kind || patch.detect_kind) {
    // Reuses a body already prepared in this call. A patch that sets just the kind has none and
    // passes null.
    const PreparedBody* prepared = redetected ? &*redetected : (written ? &*written : nullptr);
    QUILLORY_TRY(claude_text_refresh_note(conn, note_id, prepared));
  }
  return store_note_load(conn, device_id, note_id);
}

// Works out the next time without writing it; the caller stores the result.
Result<std::optional<Timestamp>> store_note_repeat_roll(Connection& conn, std::string_view note_id, Timestamp now) {
  QUILLORY_TRY_ASSIGN(auto row, note_due_repeat_read(conn, note_id));
  if (!row.due || !row.repeat) return std::optional<Timestamp>();
  // repeat_from_json refuses a rule outside its bounds, as a stored rule may be.
  std::optional<Repeat> rule = repeat_from_json(*row.repeat);
  if (!rule) return std::optional<Timestamp>();
  return repeat_next_due(*row.due, *rule, now);
}

Result<Note> store_note_conflict_copy(Connection& conn, std::string_view device_id, std::string_view note_id,
                                      std::string_view html) {
  QUILLORY_TRY_ASSIGN(auto edited, note_stack_color_read(conn, note_id));

  // tags_for_notes takes a span of std::string, so the view is copied into one that can be pointed
  // at. The same string is the lookup key below.
  std::string id(note_id);
  QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(conn, std::span<const std::string>(&id, 1)));
  std::vector<std::string> names;
  if (auto it = tags.find(id); it != tags.end()) {
    for (const Tag& tag : it->second) names.push_back(tag.name);
  }
  // A note that already carries this tag yields the name twice; setting tags links it once.
  names.emplace_back("conflict");

  NewNote copy;
  copy.html = std::string(html);
  copy.color = edited.color;
  QUILLORY_TRY_ASSIGN(auto created,
                      store_note_insert(conn, device_id, edited.stack_id, copy, tag_resolver_ensure_by_name()));
  // Must come before the tags are set, because that call loads the note that is returned and the
  // origin should show in it.
  QUILLORY_TRY(note_copy_origin(conn, note_id, created.id));
  return store_note_set_tags(conn, device_id, created.id, names);
}

}  // namespace quillory
