// Picture bookkeeping of synced stacks, as far as the notes' own changes
// touch it: which pictures notes still reference, the count of removal
// requests per stack and picture (`sync_blob.take_off`), and the pictures
// this PC waits for from another PC (`sync_expected`).
//
// A picture id is referenced while any body, of any note in any stack
// (trashed and archived ones included), lists it in `attachment_refs`; a
// body whose `attachment_refs` is not valid JSON lists nothing.
//
// Every list of ids travels to SQL as one bound JSON array, so a list of any
// length is one statement and no id ever becomes part of the SQL text. An
// empty list runs no statement at all.
//
// All run on the caller's connection inside the caller's write transaction
// and open none of their own; a failure leaves the rollback to that
// transaction. Failures are `busy` (SQLite busy or locked) or `db`.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// The ids among `hashes` that some body references, ordered by text.
[[nodiscard]] Result<std::set<std::string>> attachments_still_referenced(Connection& conn,
                                                                         std::span<const std::string> hashes);

// Counts one removal request per id in the folder of every stack whose sync
// is not off (a new row with 1, or its count raised by 1; an id given twice
// counts twice), whether or not a body still references the picture: the
// next pass of each stack decides. Ids that are not 64 lower-case hex digits
// count nowhere and are otherwise ignored. Then stops waiting for those of
// the ids that no body references.
[[nodiscard]] Status sync_blobs_mark_take_off(Connection& conn, std::span<const std::string> hashes);

// Counts one removal request in one stack's folder (a new row with 1, or its
// count raised by 1; an id given twice counts twice) for each id that no body
// references any more; a picture still in use keeps its place on the drive.
// Ids that are not 64 lower-case hex digits are ignored.
[[nodiscard]] Status sync_blob_mark_take_off_one(Connection& conn, std::string_view stack_id,
                                                 std::span<const std::string> hashes);

// True when this PC still waits for any of the pictures.
[[nodiscard]] Result<bool> sync_expected_has(Connection& conn, std::span<const std::string> hashes);

}  // namespace quillory
