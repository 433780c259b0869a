// Keeping a local note over a pulled version X that this PC withholds (a
// deletion the user chose to keep, or one withheld before): X is recorded as
// seen (its stamps move the clock, it becomes the note's base with the two
// version vectors joined) and the local note is stamped anew as a change of
// every field, so the next push sends a version later than X everywhere. When
// X carries a sealed or withdrawn body and the note is plain here, X is held
// for the user instead and nothing else changes.
//
// Before the re-stamp of a catch-up, the fields that differ from the base
// without a recorded local change (pin, colour, tags, dates, kind, show-more;
// never body, stack or lifecycle) take X's versions.
//
// The *_tx forms are one write transaction each; a failure rolls it back
// whole, the clock's advance included. A note missing here is no failure.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/note_file.h"

namespace quillory {

[[nodiscard]] Status sync_note_reset_unrecorded_fields(Connection& conn, std::string_view device_id, const NoteFile& x);

// Inside the caller's write transaction.
[[nodiscard]] Status sync_note_restamp_or_hold(Connection& conn, std::string_view device_id,
                                               std::string_view stack_id, const NoteFile& x);

[[nodiscard]] Status sync_note_restamp_tx(const Store& store, std::string_view stack_id, std::string_view device_id,
                                          const NoteFile& x);
[[nodiscard]] Status sync_note_apply_restamp_tx(const Store& store, std::string_view stack_id,
                                                std::string_view device_id, const NoteFile& x);

}  // namespace quillory
