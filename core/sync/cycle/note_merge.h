// Merging two versions of one note into one, field by field, and what the
// merge leaves for the caller to act on: a conflict copy when two body edits
// collided, a plain body edit held back by a concurrent seal or withdrawal,
// and whether a deletion was withdrawn because it had not seen the latest
// body. Reads no store and no clock. Pure; any thread.
#pragma once

#include <optional>
#include <variant>

#include "core/errors/errors.h"
#include "core/sync/note_file.h"

namespace quillory {

// A plain body version set aside: its stamp, and that of the sealed or
// withdrawn body holding it back (none when that body has no stamp).
struct HeldPair {
  Stamp plain;
  std::optional<Stamp> sealed;
  bool operator==(const HeldPair&) const = default;
};

// The merged body was erased because the merged note is a tombstone.
struct BodyErased {
  bool operator==(const BodyErased&) const = default;
};

// Nothing to report about the body (monostate), a held pair, or an erasure.
using BodyNote = std::variant<std::monostate, HeldPair, BodyErased>;

struct NoteMerge {
  NoteFile merged;
  std::optional<NoteFile> conflict_copy;  // a new note to create beside the merged one
  BodyNote body_note;
  // The merged deletion was withdrawn and at least one version had not seen it.
  bool revived = false;
};

// Symmetric in its inputs apart from exact ties. Fails only with
// `invalid_input` "two versions of different notes" when the ids differ.
[[nodiscard]] Result<NoteMerge> merge_note_versions(const NoteFile& first, const NoteFile& second);

}  // namespace quillory
