// Receiving pictures during a pull: the picture check of a pulled note
// (fetch what its body shows that is neither here nor lately refused),
// fetching one picture with the check that its bytes are what its name
// says, and the retry of pictures still expected at the end of each pull.
//
// A picture whose SHA-256 is not its name, or that the store will not take,
// is refused: nothing is stored and it is not asked for again for a day. A
// missing one is asked for again at every pull; either way the note that
// shows it is applied and linked once the picture arrives. Fetches share the
// pull's byte budget with note files, and no picture is fetched twice in a
// pull. Runs on the pass's thread.
#pragma once

#include <string_view>

#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/pull_step.h"
#include "core/sync/note_file.h"

namespace quillory {

enum class PictureCheck : std::uint8_t { ready, not_ready };

// not_ready: the byte budget ran out before every picture was looked at.
[[nodiscard]] PullStepResult<PictureCheck> sync_note_blobs_fetch(SyncPassContext& ctx, const NoteFile& version);

[[nodiscard]] PullStepStatus sync_blob_fetch(SyncPassContext& ctx, std::string_view hash);

// Forgets expectations over 30 days old that no note needs, then tries the
// stack's expected pictures, least recently tried first, at most 16.
[[nodiscard]] PullStepStatus sync_expected_retry(SyncPassContext& ctx);

}  // namespace quillory
