// This device's note files in a stack's folder on the drive, as its
// `sync_note.file_ref` records say. A pass asks only for the records a step
// can act on (marked gone, numbered above a floor, due for removal), so a
// pass over a large stack where nothing changed reads next to nothing: each
// read walks one of the schema's indexes over the records (or its list of
// records whose note left the stack), and every record it returns is read and
// checked in full here. Each read is one read under the connection lock; a
// record that does not read counts as none.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/note_file.h"
#include "core/sync/own_file.h"

namespace quillory {

struct OwnFileRow {
  std::string note_id;
  OwnFile file;
  bool local = false;  // the note is a note of the stack here (filled by the tidy's read only)
};

// Records marked gone, in note-id order.
[[nodiscard]] Result<std::vector<OwnFileRow>> sync_own_files_gone(const Store& store, std::string_view stack_id);

// Records whose seq is above `floor`, in note-id order.
[[nodiscard]] Result<std::vector<OwnFileRow>> sync_own_files_above(const Store& store, std::string_view stack_id,
                                                                   std::uint64_t floor);

// Records at or below `floor` whose note is not a note of the stack here, or
// that are superseded or purged: the candidates of the folder tidy, with
// `local` set. In note-id order.
[[nodiscard]] Result<std::vector<OwnFileRow>> sync_own_files_tidy_candidates(const Store& store,
                                                                             std::string_view stack_id,
                                                                             std::uint64_t floor);

// The notes among `records` whose file is clean: neither plain nor sealed under an old key.
[[nodiscard]] Result<std::set<std::string>> sync_note_file_ref_list(const Store& store,
                                                                    std::span<const NoteFile> records,
                                                                    std::string_view stack_id);

}  // namespace quillory
