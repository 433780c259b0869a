// After a pull has applied what it fetched: the versions other PCs announced
// and sent, each PC's peer record rewritten from what the pull did with its
// notes, and this PC's own note files that another PC has overtaken.
//
// A peer's read cursor only advances when its head was read, and never past
// a note still to be fetched under a seq; notes put off without a seq are
// fetched again at every pull until applied. Pure functions; any thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/sync/cycle/device_pull.h"
#include "core/sync/own_file.h"

namespace quillory {

using NoteVersions = std::map<std::string, std::vector<VersionVector>, std::less<>>;

struct PulledVersions {
  NoteVersions announced;  // by the heads read (less notes to retry under a seq) and by the files fetched
  NoteVersions fetched;    // by the files fetched
};

[[nodiscard]] PulledVersions sync_pull_versions(const std::vector<DevicePull>& pulls);

// Writes each other PC's peer record back into `cursors`; PCs without a
// record of this pull keep theirs. Then fits the records to what their
// reader takes (sync_pull_peers_fit with kCursorsMaxBytes).
void sync_pull_peers_rewrite(const std::vector<DevicePull>& pulls, const std::set<std::string>& restamped,
                             PeerMap& cursors);

// Shortens the records of `cursors` until their text is at most `max_bytes`,
// keeping what was taken in: of a PC read in this pull, the notes put off
// without a seq down to the first one, left as a walk over its folder that
// the next pull lists again (no head tag); then its notes owed under a seq,
// the latest first, which its head names again while the read cursor stays
// below them; then, as a last resort, whole records, the longest first.
void sync_pull_peers_fit(const std::vector<DevicePull>& pulls, PeerMap& cursors, std::size_t max_bytes);

// This PC's own files (note id -> record) not yet superseded whose version
// another PC announced a strictly later one of: (note id, the file's vv).
[[nodiscard]] std::vector<std::pair<std::string, VersionVector>> sync_superseded_own_files(
    const std::vector<std::pair<std::string, OwnFile>>& own_files, const NoteVersions& announced);

}  // namespace quillory
