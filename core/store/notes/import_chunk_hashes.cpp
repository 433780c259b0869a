#include "core/store/notes/import_chunk_hashes.h"

#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kReplace =
    "UPDATE import_chunks SET chunk_hash = ?1 WHERE note_id = ?2 AND chunk_hash LIKE ?3";
// Plain hashes are hex digits only, so the prefix never matches one of them.
constexpr std::string_view kKeyedPattern = "k1:%";

}  // namespace

Status import_chunks_replace_keyed_hashes(Connection& conn, std::string_view note_id, std::string_view new_hash) {
  return exec(conn, kReplace, {new_hash, note_id, kKeyedPattern});
}

}  // namespace quillory
