// The guarded change of one import chunk's hash.
#include "core/store/notes/import_chunk_hash_swap.h"

#include "core/store/query.h"

namespace quillory {

Status import_chunk_hash_swap(Connection& conn, std::int64_t chunk_id, std::string_view old_hash,
                              std::string_view new_hash) {
  return exec(conn, "UPDATE import_chunks SET chunk_hash = ?1 WHERE id = ?2 AND chunk_hash = ?3",
              {new_hash, chunk_id, old_hash});
}

}  // namespace quillory
