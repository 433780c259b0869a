// The writes of `sync_blob`: per synced stack, the pictures known to be in
// its drive folder (take_off 0) and the counted requests to take a picture
// off that folder (take_off > 0). Lists of picture ids travel as one bound
// JSON array of strings.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Counts one removal request per id of `ids_json` that is 64 characters long
// in every stack whose sync is not off (a new row with 1, or its count raised
// by 1; an id given twice counts twice).
[[nodiscard]] Status sync_blob_take_off_in_synced_stacks(Connection& conn, std::string_view ids_json);

// Counts one removal request for the picture in the stack's folder.
[[nodiscard]] Status sync_blob_take_off_add(Connection& conn, std::string_view stack_id, std::string_view hash);

// Records the picture as present in the stack's folder, unless it has a row.
[[nodiscard]] Status sync_blob_row_add(Connection& conn, std::string_view stack_id, std::string_view hash);

// Drops the (stack, picture) row.
[[nodiscard]] Status sync_blob_row_delete(Connection& conn, std::string_view stack_id, std::string_view hash);

// Drops the (stack, picture) row while its removal count is still `count`: a
// request counted since stays for the next pass.
[[nodiscard]] Status sync_blob_row_take_off_done(Connection& conn, std::string_view stack_id, std::string_view hash,
                                                 std::int64_t count);

// After a listing of the stack's folder: drops the present rows (no removal
// request) of pictures that `names_json` does not list.
[[nodiscard]] Status sync_blob_rows_drop_unlisted(Connection& conn, std::string_view stack_id,
                                                  std::string_view names_json);

// After a listing of the stack's folder: records as present each picture of
// `names_json` that is not in `gone_json` and has no row yet.
[[nodiscard]] Status sync_blob_rows_add_listed(Connection& conn, std::string_view stack_id, std::string_view names_json,
                                               std::string_view gone_json);

// Drops every row of the stack.
[[nodiscard]] Status sync_blob_rows_forget_stack(Connection& conn, std::string_view stack_id);

// Drops the rows of stacks whose sync is off or that are gone (a kept
// statement of the sync pass).
[[nodiscard]] Status sync_blob_rows_drop_unsynced(Connection& conn);

}  // namespace quillory
