// Tombstones of the shared sync file: a tag colour or a smart stack removed on
// this PC, kept with the stamp of the removal so other PCs drop theirs.
//
// Runs inside the caller's write transaction, on its connection.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

enum class TombstoneKind : std::uint8_t { tag_color, smart_stack };

// Insert, or replace the stamp of the tombstone already kept under (kind, key).
[[nodiscard]] Status shared_tombstone_put(Connection& conn, TombstoneKind kind, std::string_view key,
                                          const Stamp& stamp);

}  // namespace quillory
