// Forgetting stored link titles by URL, whichever notes they were fetched
// for: a note whose text must leave no trace (a sealed one) takes the titles
// of its links with it. A body on the caller's connection inside the caller's
// write transaction.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Deletes the stored title rows of these URLs; answers how many went.
[[nodiscard]] Result<std::uint64_t> link_meta_delete_urls(Connection& conn, std::span<const std::string> urls);

}  // namespace quillory
