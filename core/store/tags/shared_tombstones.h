// Tombstones of the shared sync file: a tag colour or a smart stack removed on
// this PC, kept with the stamp of the removal so other PCs drop theirs.
//
// Runs inside the caller's write transaction, on its connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

enum class TombstoneKind : std::uint8_t { tag_color, smart_stack };

// The tombstones of one kind, key -> stamp in byte order of the key; a row
// whose key is not text or whose stamp does not read is skipped.
[[nodiscard]] Result<std::map<std::string, Stamp>> shared_tombstones_read(Connection& conn, TombstoneKind kind);

// Removing a tombstone that is not there is no error.
[[nodiscard]] Status shared_tombstone_delete(Connection& conn, TombstoneKind kind, std::string_view key);

// Insert, or replace the stamp of the tombstone already kept under (kind, key).
[[nodiscard]] Status shared_tombstone_put(Connection& conn, TombstoneKind kind, std::string_view key,
                                          const Stamp& stamp);

}  // namespace quillory
