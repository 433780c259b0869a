// The import's memory of which file chunk became which note keys a sealed
// note's chunks by a keyed hash (prefix "k1:"), since its plain text is not
// here to hash. When the note's plain body comes back, those chunks take the
// plain body's hash again, so a later import still recognises them.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Every keyed chunk hash of the note becomes `new_hash`; plain ones stay.
// A body inside the caller's write transaction.
[[nodiscard]] Status import_chunks_replace_keyed_hashes(Connection& conn, std::string_view note_id,
                                                        std::string_view new_hash);

}  // namespace quillory
