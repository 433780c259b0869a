// Where a note stands and how it is shown, without touching its body or tags:
// pin and unpin, paper colour, the show-more flag, touch, and the move to
// another stack. The same changes answering the note as stored are
// core/notes/note_state_changes.h.
//
// A body runs on the caller's connection inside the caller's write
// transaction (bulk actions, merges and organisation run several in one) and
// takes one hybrid-clock stamp for all it writes; a note or stack id that
// names nothing is `not_found`. The touch entry takes the Store and runs the
// body in a write transaction of its own.
//
// Change-log masks: pin 4, colour 8, show more 256, move 2 (one row for the
// stack the note left, one for the stack it entered). Touch writes no row and
// uses the wall clock, not the hybrid clock.
//
// Any thread may call the entries with a shared Store.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

// Marks the note as just dealt with (touched_at = now); nothing for sync.
[[nodiscard]] Status store_note_touch(Connection& conn, std::string_view note_id);
[[nodiscard]] Status note_touch_accessor(const Store& store, std::string_view note_id);

// The highest sort of each stack's live pinned group, read the first time a
// stack is asked for and then kept up by the pins made through it, so pinning
// many notes in one transaction reads each group once. It lives for one
// transaction in which nothing but those pins changes pinned sorts.
class PinnedTops {
 public:
  [[nodiscard]] Result<double> top(Connection& conn, std::string_view stack_id);
  // A live note of the stack was pinned at `sort`.
  void raise(std::string_view stack_id, double sort);

 private:
  std::unordered_map<std::string, double> tops_;
};

// Pins a note above every pinned live note of its stack (sort = their highest
// sort + 1; 1.0 for the first), or unpins it. Pinning a pinned note and
// unpinning keep the sort. A bulk pin passes one PinnedTops for all its notes.
[[nodiscard]] Status store_note_apply_pin(Connection& conn, std::string_view device_id, std::string_view note_id,
                                          bool pinned, PinnedTops& tops);
[[nodiscard]] Status store_note_apply_pin(Connection& conn, std::string_view device_id, std::string_view note_id,
                                          bool pinned);
// Sets or clears the paper colour.
[[nodiscard]] Status store_note_apply_color(Connection& conn, std::string_view device_id, std::string_view note_id,
                                            std::optional<PaperColor> color);
// Folds or unfolds the note; touched_at moves, modified_at stays.
[[nodiscard]] Status store_note_apply_show_more(Connection& conn, std::string_view device_id,
                                                std::string_view note_id, bool show_more);
// Moves the note into `stack_id` (an archived stack too) and resets its manual
// rank. Its pending change-log rows follow it, unless it leaves a synced stack
// for one that does not sync. A move into its own stack still resets the rank
// and leaves one row.
[[nodiscard]] Status store_note_apply_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                                           std::string_view stack_id);

}  // namespace quillory
