// Acting on an organisation suggestion: applying it (add the tag, move the
// note, archive it) or dismissing it.
//
// Apply computes the stack's suggestions again inside its own write
// transaction and acts only on one that still stands exactly as given, so a
// suggestion applied twice, dismissed meanwhile or switched off is refused.
// Its store changes carry this PC's device id and leave their change-log rows
// like any other edit. A dismissal records (note, kind, target) with the time;
// how long it suppresses the suggestion is the computation's rule.
// Any thread may call these with a shared Store.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/organization/organization_types.h"
#include "core/store/store.h"

namespace quillory {

// `invalid_input` "suggestion is no longer available" when the suggestion is
// not offered now; "duplicates need review" for duplicate and similar.
[[nodiscard]] Status organization_hint_apply(const Store& store, std::string_view stack_id, std::string_view note_id,
                                             OrganizationKind kind, std::string_view target);

// `not_found` for a missing or trashed note. Dismissing again renews the time.
[[nodiscard]] Status organization_hint_dismiss(const Store& store, std::string_view note_id, OrganizationKind kind,
                                               std::string_view target);

}  // namespace quillory
