// Smart stacks that name a tag follow the tag when it is renamed or merged.
//
// The smart stack list is one JSON array under settings key "smart_stacks".
// Only the tag condition and the stamp of the entries that name an old tag
// change; every entry is written back with its members in their declared
// order (id, name, filter, period, sort, view, tag, stamp). A stored list that
// is not a readable list is left alone: it stays unusable until it is
// replaced, and a tag rename must not fail because of it.
//
// Runs inside the caller's write transaction, on its connection.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Entries whose tag equals one of `old_names` (ASCII case folded) get the new
// name, trimmed, or no tag when it fails the short-name rule, and `stamp`.
[[nodiscard]] Status smart_stacks_retarget_tag(Connection& conn, std::span<const std::string> old_names,
                                               std::string_view new_name, const Stamp& stamp);

}  // namespace quillory
