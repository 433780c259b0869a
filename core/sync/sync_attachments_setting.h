// Whether this PC uploads and fetches the pictures of synced notes: the
// setting "sync_attachments", this PC's own (never written to a drive). In
// force is the stored JSON boolean; a missing row or any other value means on.
#pragma once

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// Turns "sync_attachments" on or off in one write transaction of its own and
// answers the value now in force. Storing the value in force writes nothing;
// turning it on clears every stack's picture-listing time, so each synced
// stack lists its picture folder afresh at its next pass and uploads what is
// missing there. Turning it off writes the setting only.
[[nodiscard]] Result<bool> sync_set_attachments_setting(const Store& store, bool on);

}  // namespace quillory
