// The store entries of note creation, update, loading and quick capture:
// each copies the store's device id and runs its body in one write
// transaction of its own (BEGIN IMMEDIATE ... COMMIT, rolled back on any
// error), so an operation lands whole or not at all.
//
// Any thread may call them with a shared Store; the store's connection lock
// serialises them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/notes/note_inputs.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// Ids one notes_by_ids_accessor call may load.
inline constexpr std::size_t kNotesByIdsMax = 200;

[[nodiscard]] Result<Note> note_create_accessor(const Store& store, std::string_view stack_id, const NewNote& note);
[[nodiscard]] Result<Note> note_update_accessor(const Store& store, std::string_view note_id, const NotePatch& patch);
// `invalid_input` for more than kNotesByIdsMax ids; nothing is read then.
[[nodiscard]] Result<std::vector<Note>> notes_by_ids_accessor(const Store& store, std::span<const std::string> ids);
// One note in a write transaction (loading may rewrite its body).
[[nodiscard]] Result<Note> store_note_get(const Store& store, std::string_view note_id);

// One note of a quick capture: its text and, when the capture gave one, its time.
struct CaptureItem {
  std::string text;
  std::optional<Timestamp> created_at;
};

// Creates one note per item in `stack_id`, in order: item i takes colour i
// of `colors` (the last one past its end; none when it is empty or the
// colour is), its text as
// one paragraph, a detected kind and its #hashtags as tags. The first failure
// rolls back every note of the capture. Answers the number of notes made.
[[nodiscard]] Result<std::uint32_t> store_write_quick_capture(const Store& store, std::string_view stack_id,
                                                              std::span<const CaptureItem> items,
                                                              std::span<const std::optional<PaperColor>> colors);

}  // namespace quillory
