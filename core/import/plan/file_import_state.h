// What the store knows of one path before it is imported again: the chunks
// earlier imports left, the stack the path went to, the stack a plan names,
// and the detection options for its chunks; and the rule that a path goes
// back to the stack it was first imported into.
//
// Reads only, on the caller's connection (inside its read or transaction).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/detection/detect.h"
#include "core/errors/errors.h"
#include "core/import/plan/import_records.h"
#include "core/import/stored_chunk.h"
#include "core/store/connection.h"

namespace quillory {

struct StackState {
  std::string id;
  bool archived = false;
  bool operator==(const StackState&) const = default;
};

struct FileImportState {
  DetectionOptions detection;
  std::vector<StoredChunk> stored;      // by ordinal, then id
  std::optional<StackState> remembered;  // the stack of the path's import_files row
  std::optional<StackState> requested;   // the plan's stackId, when that stack exists
};

[[nodiscard]] Result<FileImportState> import_match_file_chunks(Connection& conn, std::string_view key,
                                                               const std::optional<std::string>& stack_id);

// `invalid_input` (the messages begin with the planned path), `not_found` for
// a named stack that does not exist, or `imported_into_another_stack` with
// the remembered stack's id.
// Whether what import_match_file_chunks read as `seen` still holds, inside a
// later transaction. A path with neither a row of its own nor stored chunks
// then is checked by its row alone: its chunk rows come and go with that row,
// so a file's own chunk rows written ahead are not read back one by one.
[[nodiscard]] Result<bool> import_file_state_holds(Connection& conn, std::string_view key,
                                                   const std::optional<std::string>& stack_id,
                                                   const FileImportState& seen);

[[nodiscard]] Status import_check_stack_choice(const PlannedFile& file, const FileImportState& state);

// When the stack was archived, as stored: none while it is active or when it
// does not exist. Tells one archiving from a later one.
[[nodiscard]] Result<std::optional<std::string>> import_stack_archived_at(Connection& conn, std::string_view stack_id);

}  // namespace quillory
