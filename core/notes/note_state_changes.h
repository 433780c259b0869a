// Pin and unpin, paper colour, the show-more flag and the move to another
// stack, each answering the note as stored after the change. The changes
// themselves, without the answer, are core/store/stream/note_lifecycle.h.
//
// Each comes as a body and an entry. A body runs on the caller's connection
// inside the caller's write transaction. An entry takes the Store, copies this
// PC's device id and runs the body in a write transaction of its own, so an
// operation lands whole or not at all; a note or stack id that names nothing
// is `not_found`. Any thread may call the entries with a shared Store.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"

namespace quillory {

// Pins a note above every pinned live note of its stack, or unpins it
// (store_note_apply_pin).
[[nodiscard]] Result<Note> store_note_pin(Connection& conn, std::string_view device_id, std::string_view note_id,
                                          bool pinned);
[[nodiscard]] Result<Note> note_pin_accessor(const Store& store, std::string_view note_id, bool pinned);

// Sets or clears the paper colour.
[[nodiscard]] Result<Note> store_note_set_color(Connection& conn, std::string_view device_id,
                                                std::string_view note_id, std::optional<PaperColor> color);
[[nodiscard]] Result<Note> note_set_color_accessor(const Store& store, std::string_view note_id,
                                                   std::optional<PaperColor> color);

// Folds or unfolds the note; touched_at moves, modified_at stays.
[[nodiscard]] Result<Note> store_note_set_show_more(Connection& conn, std::string_view device_id,
                                                    std::string_view note_id, bool show_more);
[[nodiscard]] Result<Note> note_set_show_more_accessor(const Store& store, std::string_view note_id, bool show_more);

// Moves the note into `stack_id` (store_note_apply_move).
[[nodiscard]] Result<Note> store_note_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                                           std::string_view stack_id);
[[nodiscard]] Result<Note> note_move_to_stack_accessor(const Store& store, std::string_view note_id,
                                                       std::string_view stack_id);

}  // namespace quillory
