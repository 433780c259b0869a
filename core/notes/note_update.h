// Updating a note: one edit from the editor (body, kind, colour, due time,
// repeat, ticking) applied in a fixed order, recorded as one change-log row
// whose mask names the groups touched.
//
// A body edit that started from an older body than the stored one (another
// PC's body arrived meanwhile) is not written over it: it becomes a conflict
// copy next to the edited note, unless it prepares to exactly the stored body.
//
// Bodies run inside the caller's write transaction; validation comes before
// the clock ticks and before any write.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/note_inputs.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/records/note_record.h"
#include "core/time/time.h"

namespace quillory {

// No html, kind, colour, due time, repeat or ticking, and no new detection;
// the base body stamp does not count.
[[nodiscard]] bool note_patch_is_empty(const NotePatch& patch);

// The change-log mask of a patch: body 1, colour 8, dates 64, kind 128.
[[nodiscard]] std::uint32_t note_patch_change_fields(const NotePatch& patch);

// `already_vaulted` for a sealed note, `not_found` for an unknown one,
// `invalid_input` for a patch that cannot apply, `body_too_large`. An edit
// makes the note the most recently touched; a write the user did not make on
// the note itself (a re-imported paragraph) passes `modified_only`.
[[nodiscard]] Result<Note> store_note_update(Connection& conn, std::string_view device_id, std::string_view note_id,
                                             const NotePatch& patch,
                                             NoteStamping stamping = NoteStamping::modified_and_touched);

// The next due time of a repeating to-do after `now`, or none (no rule, an
// unreadable or out-of-bounds rule, or no due time).
[[nodiscard]] Result<std::optional<Timestamp>> store_note_repeat_roll(Connection& conn, std::string_view note_id,
                                                                      Timestamp now);

// A new note in the edited note's stack with the editor's html, the edited
// note's colour, origin and tags plus "conflict". The edited note is untouched.
[[nodiscard]] Result<Note> store_note_conflict_copy(Connection& conn, std::string_view device_id,
                                                    std::string_view note_id, std::string_view html);

}  // namespace quillory
