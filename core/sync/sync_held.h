// Held versions: versions of a note whose body is sealed or withdrawn while
// the note is plain on this PC. Such a version is kept in `sync_held` (at
// most one row per note) instead of being applied, until the user answers or
// a later version from the drive includes the sealing change. A conflict
// copy of a held note is held too, through a row that names the note it was
// copied from and carries no version of its own.
//
// Stamps are stored as their compact JSON text and read back leniently (a
// stamp that does not read is no stamp); a stored version that does not read
// never fails an operation: a save overwrites it, the list reports it as
// unreadable, and the resolve leaves the row alone.
//
// All run on the caller's connection inside the caller's transaction and open
// none of their own. Failures are `busy` or `db`; a version that cannot be
// written as UTF-8 text is `internal`, with nothing written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/sync/note_file.h"
#include "core/time/time.h"

namespace quillory {

// A stored version that is not NULL yet does not read as a note file.
struct HeldUnreadable {
  bool operator==(const HeldUnreadable&) const = default;
};

// One held note as listed.
struct HeldVersion {
  std::string note_id;
  std::optional<Stamp> sealed;  // the change that sealed or withdrew the held body
  // No version stored (a conflict copy's row), the held version, or unreadable.
  std::variant<std::monostate, NoteFile, HeldUnreadable> version;
  bool copy = false;  // the row was made for a conflict copy of a held note
  bool operator==(const HeldVersion&) const = default;
};

// Holds `version` for the note, with the stamps of the local plain body and of
// the held body, and clears any copy mark; left unchanged when the row
// already holds a version of the same note whose vector strictly includes
// the new one's.
[[nodiscard]] Status sync_held_save(Connection& conn, std::string_view note_id, const std::optional<Stamp>& plain,
                                    const std::optional<Stamp>& sealed, const NoteFile& version);

// Every held row whose note still exists, in note id order.
[[nodiscard]] Result<std::vector<HeldVersion>> sync_held_list(Connection& conn);

// Holds `to_note` (a conflict copy of `from_note`) with `from_note`'s stamps;
// an existing row of `to_note` keeps its version. Nothing when `from_note`
// is not held.
[[nodiscard]] Status sync_held_copy(Connection& conn, std::string_view from_note, std::string_view to_note);

// Drops the note's row, if any.
[[nodiscard]] Status sync_held_forget(Connection& conn, std::string_view note_id);

// Ends the hold once `vv` includes the sealing change: the note's row goes,
// and with it the rows of its conflict copies (copy_of the note). Another
// note's row is never touched, even when it was sealed by the same change.
[[nodiscard]] Status sync_held_resolve(Connection& conn, std::string_view note_id, const VersionVector& vv);

}  // namespace quillory
