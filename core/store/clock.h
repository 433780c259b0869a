// The hybrid logical clock of a store, and the stamps it hands out.
//
// The clock's state is the single row of table sync_clock: the stamp text of
// the latest stamp this store has made or accepted. clock_tick gives every
// local change a time strictly later than every stamp stored before it, even
// when the system clock goes back; clock_observe folds in the times seen from
// other devices, never more than one hour past this PC's own time.
//
// The functions run on the caller's connection inside the caller's write
// transaction, so the clock row and the change it stamps commit together; the
// store's connection lock serialises all of them.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/row.h"
#include "core/time/time.h"

namespace quillory {

// The same as time_to_utc_ms; the clock's own name for it.
[[nodiscard]] Timestamp clock_to_utc_ms(const DateTime& t);

// The stored clock time; none when there is no row or its text does not parse.
[[nodiscard]] Result<std::optional<Timestamp>> clock_load(Connection& conn);

// Stores the clock time; a changed-row count other than one is `internal`.
[[nodiscard]] Status clock_save(Connection& conn, Timestamp t);

// The stamp time of a local change: the later of now and the stored time plus
// 1 ms, already stored.
[[nodiscard]] Result<Timestamp> clock_tick(Connection& conn);

// Folds a time seen from elsewhere into the clock: min(seen, now + 1 h) is
// stored when it is later than the stored time.
[[nodiscard]] Status clock_observe(Connection& conn, Timestamp seen);

// A stamp from its JSON text {"hlc": stamp text, "device": id} (or its array
// form), the device taken as written whatever it holds; none for a text over
// 256 bytes or one that does not read. The readers below, and the sync files'
// own, then apply their rule to the device.
[[nodiscard]] std::optional<Stamp> stamp_read_json(std::string_view text);

// The store's stamps: as stamp_read_json, and none unless the device is a
// 26-character text that decodes as a ULID.
[[nodiscard]] std::optional<Stamp> stamp_from_json(std::string_view text);

// A `_stamp` column read leniently: NULL, a value that is not UTF-8 text and
// text that stamp_from_json refuses are none; only a column index out of range
// is an error.
[[nodiscard]] SqlResult<std::optional<Stamp>> row_get_opt_stamp(const Row& row, int index);

}  // namespace quillory
