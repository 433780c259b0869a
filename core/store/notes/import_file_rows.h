// The import's memory of files and chunks, and the export's of its files:
// the rows of import_files, import_chunks and export_files that import and
// the text export write. Bodies inside the caller's write transaction; times
// are written as stamp text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Inserts the path's row, or replaces all five of its columns.
[[nodiscard]] Status import_file_upsert(Connection& conn, std::string_view key, Timestamp mtime,
                                        std::optional<std::int64_t> size, Timestamp imported_at,
                                        std::int64_t chunk_count, std::string_view stack_id);

[[nodiscard]] Status import_chunk_insert(Connection& conn, std::string_view key, std::string_view hash,
                                         std::uint32_t ordinal, std::string_view note_id);

// A stored chunk taken again: new hash and position, attached.
[[nodiscard]] Status import_chunk_row_set(Connection& conn, std::int64_t id, std::string_view hash,
                                          std::uint32_t ordinal);
// A stored chunk taken again with its hash kept: new position, attached.
[[nodiscard]] Status import_chunk_row_move(Connection& conn, std::int64_t id, std::uint32_t ordinal);
// A stored chunk the last import of its path no longer contained.
[[nodiscard]] Status import_chunk_detach(Connection& conn, std::int64_t id, Timestamp at);

// Every chunk row of the path except those of sealed notes.
[[nodiscard]] Status import_chunks_delete_unsealed(Connection& conn, std::string_view key);

[[nodiscard]] Status export_file_upsert(Connection& conn, std::string_view key, std::string_view digest);

}  // namespace quillory
