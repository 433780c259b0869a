// The shared tombstones written back as a restore carries them over.
#pragma once

#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"

namespace quillory {

// The columns a restore carries, in the order of each row's values.
inline constexpr std::string_view kSharedTombstoneColumns = "kind, key, stamp";

// Replaces every tombstone with `rows`, values as stored in the order of
// kSharedTombstoneColumns. A row of the wrong width fails its binding. Inside
// the caller's write transaction, whose rollback undoes a failure.
[[nodiscard]] Status shared_tombstones_replace(Connection& conn, const std::vector<std::vector<SqlValue>>& rows);

}  // namespace quillory
