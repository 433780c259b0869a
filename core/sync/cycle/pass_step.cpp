// The lenient drive answers and own-write bookkeeping of a sync pass.
#include "core/sync/cycle/pass_step.h"

#include <utility>

#include "core/attachments/picture_type.h"
#include "core/crypto/sha256.h"
#include "core/ids/ulid.h"
#include "core/sync/cycle/own_write_list.h"

namespace quillory {

// Other errors pass through unchanged, so a drive that fails to answer is not mistaken for an
// empty folder.
DriveResult<std::vector<DriveEntry>> drive_list_or_empty(CloudDrive& drive, std::string_view path) {
  auto listed = drive.list(path);
  if (!listed && listed.error().is_not_found()) return std::vector<DriveEntry>{};
  return listed;
}

DriveStatus drive_remove_if_present(CloudDrive& drive, std::string_view path) {
  auto removed = drive.remove(path);
  if (!removed && removed.error().is_not_found()) return {};
  return removed;
}

bool drive_entry_is_device_folder(const DriveEntry& entry) {
  return entry.folder && entry.name.size() == 26 && ulid_text_is_valid(entry.name);
}

bool drive_entry_is_picture(const DriveEntry& entry) { return !entry.folder && attachment_hash_valid(entry.name); }

// Changes `state` in memory only; the caller saves it. Each list drops its own repeats, so the
// same bytes written under a new etag add an etag but no hash, and equal positions in the two
// lists need not belong to one write.
void sync_remember_own_write(SyncStackState& state, std::string etag, std::string_view bytes) {
  sync_own_write_push(state.own_etags, etag);
  sync_own_write_push(state.own_hashes, sha256_hex(bytes));
  state.head_etag = std::move(etag);
}

}  // namespace quillory
