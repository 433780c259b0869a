// The tags of a note whose deletion a merge withdrew: the merged list with
// "conflict" added, recorded as this PC's change so that the next push sends
// it. The change is dated just after the stamp of the list it restores, not
// now: another PC's tag edit that this PC has not seen yet was made after
// that list, so it still wins over the revival rather than being erased by a
// write that merely restored an older list. Runs inside the caller's write
// transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// `restored`: the stamp of the merged tag list; without one the change is dated now.
[[nodiscard]] Status sync_revived_tags_write(Connection& conn, std::string_view device_id, std::string_view note_id,
                                             std::vector<std::string> tags, const std::optional<Stamp>& restored);

}  // namespace quillory
