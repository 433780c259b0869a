// This device's note files in a stack's folder on the drive, as its
// `sync_note.file_ref` records say: the whole stack's in note-id order, and
// which of a batch's notes have a clean file (neither plain nor sealed under
// an old key). Each is one read under the connection lock; a record that does
// not read counts as none.
#pragma once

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

// The readable records among (note id, file_ref text) pairs, in note-id order.
[[nodiscard]] std::vector<std::pair<std::string, OwnFile>> sync_own_files_of(
    const std::vector<std::pair<std::string, std::string>>& refs);

[[nodiscard]] Result<std::vector<std::pair<std::string, OwnFile>>> sync_note_file_refs(const Store& store,
                                                                                       std::string_view stack_id);

[[nodiscard]] Result<std::set<std::string>> sync_note_file_ref_list(const Store& store,
                                                                    std::span<const NoteFile> records,
                                                                    std::string_view stack_id);

}  // namespace quillory
