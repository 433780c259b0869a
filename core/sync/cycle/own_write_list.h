// The lists of this device's own head-file writes, kept in sync_stack's
// own_etags and own_hashes columns: the version tags the drive gave those
// writes and the SHA-256 hex of their bytes, oldest first, the last 8 at
// most, each at most once. A pass recognises its own head file on the drive
// by them.
//
// The stored text is read leniently, since an older program or a damaged row
// may have written it: whatever does not fit the list's rules is left out,
// never an error. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

inline constexpr std::size_t kOwnWritesKept = 8;

// A stored list: a text of 2,083 bytes or more, or one that is not a JSON
// array, is the empty list; of the array's elements only the strings of at
// most 256 bytes are kept, in order, and of those only the last 8.
[[nodiscard]] std::vector<std::string> sync_string_list_from_text(std::string_view text);

// Makes `item` the newest entry: an earlier copy of it is taken out, and the
// oldest entries beyond the last 8 drop out.
void sync_own_write_push(std::vector<std::string>& list, std::string item);

}  // namespace quillory
