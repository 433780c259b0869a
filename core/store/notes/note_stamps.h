// The stamps a change leaves on a note's row: when it was last modified (and
// touched), and the stamp of its body. The change log sets them as it records
// a change; the sync apply sets the body stamp a pulled version carries.
//
// Each runs on the caller's connection inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// How a recorded change stamps the note row.
enum class NoteStamping : std::uint8_t {
  modified_and_touched,  // the change also makes the note the most recently touched
  modified_only,         // touched_at stays (a body refreshed while loading)
};

// Sets the note row's body stamp (the column text of a Stamp, or NULL).
[[nodiscard]] Status note_set_body_stamp(Connection& conn, std::string_view note_id,
                                         const std::optional<Stamp>& stamp);

// The note row's body stamp, read leniently (row_get_opt_stamp: a missing or
// unreadable one is none); the outer none when the note is gone.
[[nodiscard]] Result<std::optional<std::optional<Stamp>>> note_body_stamp(Connection& conn,
                                                                          std::string_view note_id);

// Re-stamps, with `new_device`, the body stamps that name `old_device` and
// belong to a body change still waiting to be pushed (an upsert with the body
// bit in the change log), keeping their time: the PC took a new device id.
[[nodiscard]] Status note_body_stamps_move_device(Connection& conn, std::string_view old_device,
                                                  std::string_view new_device);

// Stamps the note row with `at` as `stamping` says and answers the stack the
// note is in; `not_found` when the note is gone.
[[nodiscard]] Result<std::string> note_stamp_change(Connection& conn, std::string_view note_id, Timestamp at,
                                                    NoteStamping stamping);

}  // namespace quillory
