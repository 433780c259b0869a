// Which stamped fields of a note moved away from its last-synced base without
// a pending change mark: such changes would keep the base's stamps and never
// travel. Also the two value comparisons that the stamps of a local note rest
// on. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"

namespace quillory {

// The mask of field bits (sync_field) that differ from the base and have no
// pending time; none when the note lacks its row, its base or its file.
[[nodiscard]] std::optional<std::uint32_t> sync_note_differs(const LocalNote& note);

// Equal tombstone flags and the same instants (or none on both sides).
[[nodiscard]] bool lifecycle_equal(const Lifecycle& a, const Lifecycle& b);

// The same due and check instants and the same repeat rule (or none on both sides).
[[nodiscard]] bool dates_equal(const NoteDates& a, const NoteDates& b);

}  // namespace quillory
