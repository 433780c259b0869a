// Where a note stands and how it is shown, as the note row holds it: the pin
// and its sort, the show-more flag, the touched time, the stack and the
// manual rank; and the modified time of the notes a tag change reaches. The rules that go with each change (stamps, change-log rows)
// are the stream's (core/store/stream/note_lifecycle.h, note_reorder.h).
// Bodies: the caller's connection inside the caller's write transaction. The
// writes answer how many rows changed (0 or 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/notes/note_rows.h"
#include "core/time/time.h"

namespace quillory {

// Pins the note at `sort`.
[[nodiscard]] Result<std::int64_t> note_set_pinned_at(Connection& conn, std::string_view note_id, double sort);
// Pins or unpins the note; the sort stays.
[[nodiscard]] Result<std::int64_t> note_set_pinned(Connection& conn, std::string_view note_id, bool pinned);
// Folds or unfolds the note and sets touched_at; answers its stack (no row:
// the note does not exist).
[[nodiscard]] SqlResult<std::string> note_set_show_more(Connection& conn, std::string_view note_id, bool show_more,
                                                        Timestamp touched_at);
// Sets touched_at.
[[nodiscard]] Result<std::int64_t> note_set_touched(Connection& conn, std::string_view note_id, Timestamp touched_at);
// Puts the note into the stack and resets its manual rank.
[[nodiscard]] Result<std::int64_t> note_set_stack(Connection& conn, std::string_view note_id,
                                                  std::string_view stack_id);
// Sets modified_at on every note carrying one of the tags; the notes changed.
[[nodiscard]] Result<std::vector<NoteInStack>> notes_with_tags_set_modified(Connection& conn,
                                                                            std::span<const std::string> tag_ids,
                                                                            Timestamp modified_at);

}  // namespace quillory
