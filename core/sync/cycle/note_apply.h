// Applying one version of a note, as another PC wrote it, to the local store.
//
// The apply chooses one end: nothing to do (the local note has seen all the
// version carries), hold it for the user (it would bury a plain local body
// edit under a sealed or withdrawn body), write it unmerged (nothing local to
// merge with), merge it field by field with the local version (maybe with a
// conflict copy beside it), delete the note (a tombstone or a withdrawn
// body), keep the local note (its stack is gone here while it has unpushed
// changes), or refuse a body over the size bound. Whatever it writes it also
// records as the note's new last-synced base.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/apply_context.h"
#include "core/sync/cycle/apply_outcome.h"
#include "core/sync/note_file.h"

namespace quillory {

// The latest time among the version's field stamps and its version vector.
[[nodiscard]] std::optional<Timestamp> sync_note_newest_stamp(const NoteFile& version);

// A body inside the caller's write transaction; opens none. `held_path`: a
// held version the user accepted. `first_in_pull`: the version comes first in
// a catch-up pull (never with `held_path`).
[[nodiscard]] Result<ApplyOutcome> sync_note_apply(Connection& conn, const SyncApplyContext& context,
                                                   std::string_view pulled_stack, const NoteFile& version,
                                                   bool held_path, bool first_in_pull);

// The held version the user accepted: true when a local plain body gave way;
// an outcome that cannot come of an accepted version is `internal`.
[[nodiscard]] Result<bool> sync_note_apply_held(Connection& conn, const SyncApplyContext& context,
                                                std::string_view pulled_stack, const NoteFile& version);

// One pulled version in a write transaction of its own: committed when the
// apply answers an outcome, rolled back on an error.
[[nodiscard]] Result<ApplyOutcome> sync_apply_note_tx(const Store& store, std::string_view pulled_stack,
                                                      const NoteFile& version, bool first_in_pull);

}  // namespace quillory
