// Erasing a note body's content while keeping its place in the merge order:
// what a tombstoned note keeps of its body. Pure; any thread.
#pragma once

#include "core/sync/note_file.h"

namespace quillory {

// html becomes no value; sealed or withdrawn becomes withdrawn (a closed body
// stays closed, so a later merge still holds plain edits back); no value
// stays. The field's other members are dropped; the stamp is kept so the
// erased body still wins against the edits it already beat.
void erase_body(Stamped<SyncBody>& body);

}  // namespace quillory
