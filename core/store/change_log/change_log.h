// The change log: one row per recorded local change of a note, which is how
// sync learns what changed, where, when and on which PC. A row carries the
// note's stack, an op ("upsert" for a created or changed note, "delete" for a
// purged one) and a mask of the field groups the change touched.
//
// Every function is a body: it runs on the caller's connection inside the
// caller's write transaction, so a change never lands without its row.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/notes/note_stamps.h"

#include "core/time/time.h"

namespace quillory {

enum class ChangeOp : std::uint8_t { upsert, remove };

// The stored word: "upsert" or "delete".
[[nodiscard]] std::string_view change_log_op_to_sql(ChangeOp op);

// Field groups of a change, named after the versioned fields of the sync note
// file, in that file's order.
namespace change_fields {
inline constexpr std::uint32_t body = 1;
inline constexpr std::uint32_t stack = 2;
inline constexpr std::uint32_t pin = 4;
inline constexpr std::uint32_t color = 8;
inline constexpr std::uint32_t tags = 16;
inline constexpr std::uint32_t lifecycle = 32;
inline constexpr std::uint32_t dates = 64;
inline constexpr std::uint32_t kind = 128;
inline constexpr std::uint32_t show_more = 256;
// A whole note: a creation or a deletion.
inline constexpr std::uint32_t all = 511;
}  // namespace change_fields

// Appends a row (through change_log_append). An "upsert" with the body bit
// also sets the note's body_stamp to {modified_at, device_id}.
[[nodiscard]] Status change_log_insert(Connection& conn, std::string_view note_id, std::string_view stack_id,
                                       ChangeOp op, std::uint32_t fields, std::string_view device_id,
                                       Timestamp modified_at);

// Stamps the note row with `stamp` and appends an "upsert" row with `fields`
// in the stack the note is in. `not_found` (and no row) when the note is gone.
[[nodiscard]] Status change_log_record_note(Connection& conn, std::string_view device_id, std::string_view note_id,
                                            std::uint32_t fields, Timestamp stamp, NoteStamping stamping);

// Re-homes the note's rows filed under `old_stack` to `new_stack`, unless the
// note leaves a synced stack for one that is not synced: those rows stay so
// the old stack's next sync still sends them. Answers the rows changed.
[[nodiscard]] Result<std::int64_t> change_log_move_stack(Connection& conn, std::string_view note_id,
                                                         std::string_view old_stack, std::string_view new_stack);

}  // namespace quillory
