// Smart stacks that name a tag follow the tag when it is renamed or merged.
//
// The list is read and written with the smart stack store's own rules
// (smart_stack_store.h): only the tag and the stamp of the entries that name
// an old tag change. A stored list that those rules refuse is left alone: it
// stays unusable until it is replaced, and a tag rename must not fail, nor
// repair it, because of it.
//
// The tag store calls this inside its rename's or merge's write transaction,
// on its connection (tag_writes.h).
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
