// The writes of a note's row that take a version pulled from another PC:
// the row of a note new here, the columns a note file carries, and the
// single columns the sync apply and its recovery set. No change-log row and
// no stamp of its own: the pulled version already carries its stamps.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Inserts the row of a note this PC does not have yet, touched when modified,
// its origin "claude" when `from_claude`, every other column at its default.
[[nodiscard]] Status note_row_insert_synced(Connection& conn, std::string_view note_id, std::string_view stack_id,
                                            Timestamp created_at, Timestamp modified_at, bool from_claude);

// The columns of a note's row that a pulled version sets.
struct SyncedNoteColumns {
  std::string_view stack_id;
  std::optional<std::string_view> color;  // the colour's word; none clears it
  bool pinned = false;
  double sort = 0.0;
  std::optional<Timestamp> archived_at;
  std::optional<Timestamp> deleted_at;
  std::optional<Timestamp> due_at;
  std::optional<Timestamp> checked_at;
  std::optional<std::string> repeat;       // the rule's JSON text
  std::optional<Timestamp> modified_at;   // none keeps the row's
  bool show_more = false;
};

// Sets those columns. A note that changes stack loses its manual rank there.
[[nodiscard]] Status note_row_update_synced(Connection& conn, std::string_view note_id,
                                            const SyncedNoteColumns& columns);

// Sets where the note's kind came from; the kind stays.
[[nodiscard]] Status note_set_kind_source(Connection& conn, std::string_view note_id, KindSource source);

}  // namespace quillory
