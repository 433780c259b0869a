// The tags a merged note is left with when a revival meets a tag edit.
//
// A note whose deletion a merge withdrew is marked with the tag "conflict",
// a change of this PC that the next push sends. Tag lists merge whole, so a
// mark stamped now would erase any tag edit made meanwhile on a PC that had
// not seen it. Two concurrent lists of which exactly one carries the mark
// (and, in the revival itself, any two concurrent lists) are therefore joined
// against the last synced list, which both had seen: every name either side
// added is kept, every name either side removed goes. The joined list is
// written as a fresh local change, so it wins on every PC over both lists it
// joined. Nothing else about tag merging changes. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/sync/note_file.h"

namespace quillory {

// The tag list to write as this PC's change after merging `local` (first)
// with `pulled`, whose merged tag list is `merged`; none when the merged list
// stands as it is. `base` is the note's last synced version, if any. With
// `revived` there is always a list, and it carries the mark.
[[nodiscard]] std::optional<std::vector<std::string>> sync_tags_after_merge(const NoteFile& local,
                                                                            const NoteFile& pulled,
                                                                            const NoteFile* base,
                                                                            const std::vector<std::string>& merged,
                                                                            bool revived);

}  // namespace quillory
