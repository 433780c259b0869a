// Gathering what one stack contributes to a rich export: the stack, its live
// notes oldest first, and every picture they show, checked.
//
// Sealed notes are opened only under the Vault session the caller passes
// (which it does only when the user included and confirmed them); without
// one they are left out and counted. An opened body's inline pictures are
// taken into the picture map and its parts derived again from the rewritten
// HTML, every intermediate buffer zeroed. The session must be unlocked at
// the start and still at the end. Each store read takes the connection lock
// on its own; blocking-pool work.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/export/rich/export_notes.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

[[nodiscard]] Result<ExportSet> export_stack_collect(const Store& store, std::string_view stack_id,
                                                     const VaultSession* session);

}  // namespace quillory
