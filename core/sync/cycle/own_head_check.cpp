// The own-head check of a sync pass.
#include "core/sync/cycle/own_head_check.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/crypto/sha256.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {

namespace {

// This is 9,223,372,036,854,775,807, the largest seq a head may carry and still be taken as
// parsed.
constexpr auto kMaxSeq = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

bool holds(const std::vector<std::string>& list, const std::string& item) {
  return std::ranges::find(list, item) != list.end();
}

// Sequence numbers past the signed 64-bit range never come from a real head.
bool seqs_in_range(const HeadFile& head) {
  if (head.seq > kMaxSeq) return false;
  return std::ranges::all_of(head.entries, [](const HeadEntry& e) { return e.seq <= kMaxSeq; });
}

}  // namespace

PassStep sync_own_head_check(SyncPassContext& ctx, DriveHead& out) {
  QUILLORY_TRY_ASSIGN(auto path, sync_path_head_file(ctx.stack_id, ctx.device_id));
  auto got = ctx.drive.get(path);
  if (!got) {
    if (!got.error().is_not_found()) return pass_stopped(std::move(got.error()));
    // With no head file there is nothing to compare, so `out` stays as the caller passed it.
    QUILLORY_TRY_ASSIGN(auto notes, sync_path_notes_folder(ctx.stack_id, ctx.device_id));
    if (auto made = ctx.drive.create_folder(notes); !made) return pass_stopped(std::move(made.error()));
    return pass_finished();
  }
  out.found = true;
  out.etag = got->tag;
  const std::string hash = sha256_hex(got->bytes);
  auto& s = ctx.state;

  // The drive gave this device's newest bytes another etag. Taking it over here makes the etag
  // comparison below succeed. Only the newest hash counts, since an older one would mean an
  // earlier head is back.
  if (s.head_etag && *s.head_etag != out.etag && !s.own_hashes.empty() && s.own_hashes.back() == hash) {
    sync_remember_own_write(s, out.etag, got->bytes);
    QUILLORY_TRY(sync_stack_save(ctx.store, ctx.stack_id, s));
  }

  if (got->bytes.size() <= kHeadFileMaxBytes) {
    auto parsed = sync_head_file_parse(got->bytes);
    if (!parsed && parsed.error().code() == ErrorCode::sync_too_new) return pass_stopped(DriveError::too_new());
    if (parsed && seqs_in_range(*parsed)) out.parsed = std::move(*parsed);
  }
  const std::uint64_t remote_seq = out.parsed ? out.parsed->seq : 0;

  if (!s.head_etag) {
    // A store without etag or count takes the drive's number, so a head at seq 12 sets head_seq to
    // 12; this is set in memory and not saved here.
    if (s.head_seq == 0) {
      s.head_seq = remote_seq;
      return pass_finished();
    }
  } else if (*s.head_etag == out.etag) {
    return pass_finished();
  }
  const bool ours = holds(s.own_etags, out.etag) || holds(s.own_hashes, hash);
  // For a head not recognised as ours and a count of 7, seq 9 stops the pass and seq 5 does not.
  // An equal seq 7 stops it only when an etag was stored.
  const bool ahead = s.head_seq < remote_seq || (s.head_seq == remote_seq && s.head_etag);
  if (!ours && ahead) return pass_stopped(DriveError::copied_store());
  return pass_finished();
}

}  // namespace quillory
