// The reading half of a pull: every other PC's folder of the stack, its head
// and order files, and the note files it owes this PC, fetched within the
// pull's byte budget. A PC whose head is unchanged and who owes nothing
// costs one listing.
//
// Nothing read from the drive steers a path: folder names are taken only
// when they are ULIDs, note files only when named by a ULID, and a file that
// does not read, or names another PC or note than its place, is never taken.
// An unreadable head counts as unchanged; a listed note whose file is
// missing or unreadable is fetched again at the next pull under its seq.
// Runs on the pass's thread; each store read takes the connection lock only
// for its own length.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/cycle/device_pull.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/pull_step.h"

namespace quillory {

// One DevicePull per other PC that has a head file, in id order.
[[nodiscard]] PullStepResult<std::vector<DevicePull>> sync_pull_read_devices(SyncPassContext& ctx);

// A head read from the drive that this pull may use: it parsed, it is
// `device`'s, and no seq in it is beyond what a stored seq can hold. A file
// that needs a newer program stops the pull.
[[nodiscard]] PullStepResult<std::optional<HeadFile>> sync_pull_head_parse(std::string_view bytes,
                                                                       std::string_view device);

// An order file fetched from the drive, parsed or marked unreadable; a file
// that needs a newer program stops the pull.
[[nodiscard]] PullStepResult<PulledOrder> sync_pull_order_parse(std::string etag, std::string_view bytes);

// Gets a file of the drive; a missing one is none, another drive failure stops the pull.
[[nodiscard]] PullStepResult<std::optional<DriveFile>> sync_pull_get_file(CloudDrive& drive,
                                                                          const Result<std::string>& path);

// The notes a peer owes on its retry list that are not also on its pending
// list: the pull fetches them after every other note of that PC. One look-up
// per retried note, so a peer that owes tens of thousands of both costs no
// more per note than one that owes a few.
[[nodiscard]] std::set<std::string, std::less<>> sync_pull_retried_only(const Peer& peer);

// Marks the pull as having put off something it should have taken in.
void sync_pull_mark_incomplete(SyncPassContext& ctx);

}  // namespace quillory
