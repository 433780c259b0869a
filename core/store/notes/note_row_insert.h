// The row of a new note. Deciding what goes into it (the kind, the hints, the
// times) is note creation's (core/notes/note_create.h); this writes it.
// A body: the caller's connection inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

struct NoteRowInsert {
  std::string_view id;
  std::string_view stack_id;
  Kind kind = Kind::note;
  KindSource kind_source = KindSource::detected;
  std::optional<PaperColor> color;
  Timestamp created_at{};  // also the first touched_at
  std::optional<Timestamp> due_at;
  std::string_view hints_json;
  Timestamp modified_at{};
  std::string_view origin_device;
  std::optional<std::int64_t> import_mark;  // a pending import's mark (core/store/import_pending.h)
};

// Unpinned, sort 0, no repeat, no body; the row alone.
[[nodiscard]] Status note_row_insert(Connection& conn, const NoteRowInsert& row);

}  // namespace quillory
