// The writes of `sync_expected`: the pictures this PC waits for from another
// PC, since when, when last tried and when last refused.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Starts waiting for the picture at `now`, or notes another try of a wait
// already there; `refused` records the try as refused (else the refusal mark
// is cleared).
[[nodiscard]] Status sync_expected_row_note(Connection& conn, std::string_view hash, Timestamp now, bool refused);

// Stops waiting for the picture.
[[nodiscard]] Status sync_expected_row_delete(Connection& conn, std::string_view hash);

// Stops waiting for each picture of `ids_json` (a JSON array of strings).
[[nodiscard]] Status sync_expected_rows_delete(Connection& conn, std::string_view ids_json);

// Stops waiting for the picture when the wait began at or before `cutoff`.
[[nodiscard]] Status sync_expected_row_expire(Connection& conn, std::string_view hash, Timestamp cutoff);

}  // namespace quillory
