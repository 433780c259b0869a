/*
 * Writes what imports and text exports remember about files, with one SQL statement per function.
 * File rows are found by path and overwritten when the path comes again, while a chunk row is
 * changed through its id. A chunk that left its file keeps its row with detached_at set, and
 * taking it again clears that stamp.
 */
#include "core/store/notes/import_file_rows.h"

#include "core/store/query.h"

namespace quillory {

// The conflict clause updates the row in place. INSERT OR REPLACE would delete it first, which
// could set off foreign key actions on rows that refer to it.
Status import_file_upsert(Connection& conn, std::string_view key, Timestamp mtime, std::optional<std::int64_t> size,
                          Timestamp imported_at, std::int64_t chunk_count, std::string_view stack_id) {
  return exec(conn,
              "INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(path) DO UPDATE SET mtime = excluded.mtime, "
              "size = excluded.size, imported_at = excluded.imported_at, chunk_count = excluded.chunk_count, "
              "stack_id = excluded.stack_id",
              {key, mtime, size, imported_at, chunk_count, stack_id});
}

Status import_chunk_insert(Connection& conn, std::string_view key, std::string_view hash, std::uint32_t ordinal,
                           std::string_view note_id) {
  return exec(conn, "INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES (?1, ?2, ?3, ?4)",
              {key, hash, ordinal, note_id});
}

// The path and note_id stay as they are, so the chunk still leads to the same note.
Status import_chunk_row_set(Connection& conn, std::int64_t id, std::string_view hash, std::uint32_t ordinal) {
  return exec(conn, "UPDATE import_chunks SET chunk_hash = ?1, ordinal = ?2, detached_at = NULL WHERE id = ?3",
              {hash, ordinal, id});
}

Status import_chunk_row_move(Connection& conn, std::int64_t id, std::uint32_t ordinal) {
  return exec(conn, "UPDATE import_chunks SET ordinal = ?1, detached_at = NULL WHERE id = ?2", {ordinal, id});
}

// Hash and ordinal are left in the row, so a later import can still match the chunk and attach it
// again.
Status import_chunk_detach(Connection& conn, std::int64_t id, Timestamp at) {
  return exec(conn, "UPDATE import_chunks SET detached_at = ?1 WHERE id = ?2", {at, id});
}

// The subquery looks for a vault entry of each chunk's own note. A chunk whose note_id is NULL
// matches no entry and is deleted too.
Status import_chunks_delete_unsealed(Connection& conn, std::string_view key) {
  return exec(conn,
              "DELETE FROM import_chunks WHERE path = ?1 AND NOT EXISTS(SELECT 1 FROM vault_entries v "
              "WHERE v.note_id = import_chunks.note_id)",
              {key});
}

Status export_file_upsert(Connection& conn, std::string_view key, std::string_view digest) {
  return exec(conn,
              "INSERT INTO export_files (path, digest) VALUES (?1, ?2) ON CONFLICT(path) DO UPDATE SET "
              "digest = excluded.digest",
              {key, digest});
}

}  // namespace quillory
