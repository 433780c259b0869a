// Changing the stored hash of one import chunk, guarded by the hash it had
// when it was read, so a chunk changed meanwhile is left alone. A body inside
// the caller's write transaction.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Sets chunk `chunk_id`'s hash to `new_hash` when it is still `old_hash`.
[[nodiscard]] Status import_chunk_hash_swap(Connection& conn, std::int64_t chunk_id, std::string_view old_hash,
                                            std::string_view new_hash);

}  // namespace quillory
