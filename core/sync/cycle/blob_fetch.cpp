/*
 * Brings pictures named by their SHA-256 from the drive into the local store. Two callers feed it:
 * the picture check of a pulled note, and the retry of pictures recorded as expected earlier. Both
 * end in the same single fetch, which stores the bytes or leaves an expectation row, and both
 * share the byte counters and the looked-at set in ctx.fetch. An absent or refused picture lets
 * the pull go on, while other drive and store errors go back to the caller.
 */
#include "core/sync/cycle/blob_fetch.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/attachments/picture_type.h"
#include "core/body/sanitize.h"
#include "core/crypto/sha256.h"
#include "core/sync/cycle/picture_expectations.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {

namespace {

constexpr std::chrono::seconds kRefusalWait{86'400};
constexpr std::chrono::seconds kExpectationKept{2'592'000};
constexpr std::size_t kRetriesPerPull = 16;

// The pictures the body shows, as picture ids, in document order.
std::vector<std::string> picture_refs(const std::string& html) {
  // Only an attachment URL names a picture; most bodies have none, and the
  // sanitiser's full parse is the expensive part.
  if (html.find("attachment") == std::string::npos) return {};
  std::vector<std::string> refs = body_sanitize(html, keep_every_picture()).attachment_refs;
  // Refs come from the body's own text, so ids that are not valid hashes are dropped before one
  // can become a drive path.
  std::erase_if(refs, [](const std::string& id) { return !attachment_hash_valid(id); });
  return refs;
}

// Returns success once the row is written, so a picture that did not come never fails the note
// that shows it.
PullStepStatus remember_expected(SyncPassContext& ctx, std::string_view hash, bool refused) {
  QUILLORY_TRY(sync_expected_note_tx(ctx.store, hash, ctx.now, refused));
  return {};
}

}  // namespace

PullStepStatus sync_blob_fetch(SyncPassContext& ctx, std::string_view hash) {
  // Marked before the request, so a picture that turns out missing or refused is not asked for
  // again in this pull either.
  ctx.fetch.pictures_looked_at.emplace(hash);
  QUILLORY_TRY_ASSIGN(auto path, sync_path_blob(ctx.stack_id, hash));
  auto got = ctx.drive.get(path);
  if (!got) {
    if (got.error().is_not_found()) return remember_expected(ctx, hash, false);
    return pull_stop(std::move(got.error()));
  }
  // Counted before the hash check: refused bytes use up the budget too.
  ctx.fetch.bytes_fetched += got->bytes.size();
  ctx.fetch.pictures_fetched += 1;
  if (sha256_hex(got->bytes) != hash) return remember_expected(ctx, hash, true);

  const auto* data = reinterpret_cast<const std::uint8_t*>(got->bytes.data());
  auto stored = sync_blob_store_received(ctx.store, ctx.stack_id, hash, std::span(data, got->bytes.size()),
                                         time_now_ms());
  if (stored) {
    ctx.report.pictures_received += 1;
    return {};
  }
  // invalid_input means the store turned down this picture, which is remembered as a refusal; any
  // other code is a failure of the store itself and ends the step.
  if (stored.error().code() == ErrorCode::invalid_input) return remember_expected(ctx, hash, true);
  return pull_fail(std::move(stored.error()));
}

PullStepResult<PictureCheck> sync_note_blobs_fetch(SyncPassContext& ctx, const NoteFile& version) {
  const auto* html = std::get_if<std::string>(&version.body.value);
  if (html == nullptr || version.is_tombstone()) return PictureCheck::ready;
  const std::vector<std::string> refs = picture_refs(*html);
  if (refs.empty()) return PictureCheck::ready;
  QUILLORY_TRY_ASSIGN(auto wanted, sync_blob_present_or_refused(ctx.store, refs, ctx.now - kRefusalWait));
  for (const std::string& hash : wanted) {
    if (ctx.fetch.pictures_looked_at.contains(hash)) continue;
    // The first picture of a pull is fetched even when note files have already used up the budget,
    // so a note with pictures can still make progress. The test comes before the fetch, so the
    // total may pass the budget by one picture.
    if (ctx.fetch.pictures_fetched > 0 && ctx.fetch.bytes_fetched > kPullByteBudget) return PictureCheck::not_ready;
    QUILLORY_TRY(sync_blob_fetch(ctx, hash));
  }
  return PictureCheck::ready;
}

PullStepStatus sync_expected_retry(SyncPassContext& ctx) {
  QUILLORY_TRY_ASSIGN(auto due, sync_expected_due(ctx.store, ctx.now - kExpectationKept));
  if (!due.any) return {};
  QUILLORY_TRY(sync_expected_expire(ctx.store, due.expired, ctx.now - kExpectationKept));
  QUILLORY_TRY_ASSIGN(auto hashes, sync_expected_for_stack(ctx.store, ctx.stack_id, ctx.now - kRefusalWait));
  std::size_t tried = 0;
  for (const std::string& hash : hashes) {
    // Unlike the note check, the retry makes no exception for a first picture: with the budget
    // gone it leaves the rest for a later pull.
    if (ctx.fetch.bytes_fetched > kPullByteBudget) return {};
    if (ctx.fetch.pictures_looked_at.contains(hash)) continue;
    QUILLORY_TRY(sync_blob_fetch(ctx, hash));
    // Counts only real attempts; hashes skipped as already looked at do not use up the 16.
    if (++tried == kRetriesPerPull) return {};
  }
  return {};
}

}  // namespace quillory
