// The recovery prelude of a sync pass.
#include "core/sync/cycle/recovery_prelude.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/attachments/picture_type.h"
#include "core/body/sanitize.h"
#include "core/store/query.h"
#include "core/store/sync_tables/sync_note_rows.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/rejoin_checks.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/note_file.h"
#include "core/sync/reads/pass_reads.h"
#include "core/sync/sync_blobs.h"

namespace quillory {

namespace {

// Step 1.1, 1.2: device id -> the note ids of its notes folder.
PassStep list_drive(SyncPassContext& ctx, std::map<std::string, std::set<std::string>>& listing) {
  QUILLORY_TRY_ASSIGN(auto devices_path, sync_path_stack_devices(ctx.stack_id));
  auto devices = drive_list_or_empty(ctx.drive, devices_path);
  if (!devices) return pass_stopped(std::move(devices.error()));
  for (const auto& entry : *devices) {
    if (!drive_entry_is_device_folder(entry)) continue;
    QUILLORY_TRY_ASSIGN(auto notes_path, sync_path_notes_folder(ctx.stack_id, entry.name));
    auto notes = drive_list_or_empty(ctx.drive, notes_path);
    if (!notes) return pass_stopped(std::move(notes.error()));
    // Creates the entry even when the folder holds no note files, so the device still counts as
    // having a folder in the prelude's later test.
    auto& ids = listing[entry.name];
    for (const auto& file : *notes) {
      if (file.folder) continue;
      if (auto id = sync_note_file_name_id(file.name)) ids.insert(std::move(*id));
    }
  }
  return pass_finished();
}

// Step 1.6: the pictures that the plain files of the stack's sealed notes name.
PassStep collect_sealed_pictures(SyncPassContext& ctx, const std::map<std::string, std::set<std::string>>& listing,
                                 std::vector<std::string>& hashes) {
  QUILLORY_TRY_ASSIGN(auto sealed, sync_stack_sealed_note_ids(ctx.store, ctx.stack_id));
  for (const auto& note : sealed) {
    for (const auto& [device, notes] : listing) {
      // The listing spares a download for each device that has no file of this note.
      if (!notes.contains(note)) continue;
      QUILLORY_TRY_ASSIGN(auto path, sync_path_note_file(ctx.stack_id, device, note));
      auto got = ctx.drive.get(path);
      if (!got) {
        // The file may have gone since the listing was made; that is no reason to stop the pass,
        // while any other drive error is.
        if (got.error().is_not_found()) continue;
        return pass_stopped(std::move(got.error()));
      }
      if (got->bytes.size() > kNoteFileMaxBytes) continue;
      auto parsed = sync_note_file_parse(got->bytes);
      if (!parsed) {
        // A file from a newer program stops the pass, because passing over it would silently lose
        // the pictures it names. Other unparsable files are skipped.
        if (parsed.error().code() == ErrorCode::sync_too_new) return pass_stopped(DriveError::too_new());
        continue;
      }
      // The id inside the file must match the one in its name, or the pictures would be credited
      // to the wrong note.
      if (parsed->id != note) continue;
      const auto* html = std::get_if<std::string>(&parsed->body.value);
      if (!html || parsed->is_tombstone()) continue;
      // Sanitizing serves only to collect the picture references; the cleaned html is dropped.
      auto refs = body_sanitize(*html, keep_every_picture()).attachment_refs;
      for (auto& ref : refs) {
        // The html comes from the drive, so only well-formed hashes are kept. A picture shown by
        // several files is listed several times.
        if (attachment_hash_valid(ref)) hashes.push_back(std::move(ref));
      }
    }
  }
  return pass_finished();
}

}  // namespace

PassStep sync_recovery_prelude(SyncPassContext& ctx) {
  std::map<std::string, std::set<std::string>> listing;
  QUILLORY_PASS_STEP(list_drive(ctx, listing));
  std::set<std::string> device_folders;
  std::set<std::string> drive_notes;
  // Flattens the listing: {A: {n1, n2}, B: {n2}} gives the folders A, B and the notes n1, n2.
  for (const auto& [device, notes] : listing) {
    device_folders.insert(device);
    drive_notes.insert(notes.begin(), notes.end());
  }

  // This device's file records describe files in its own folder. Without that folder they describe
  // nothing, so they are cleared before the checks run. The clear is its own transaction and
  // stands even if a later step stops the pass.
  if (!device_folders.contains(ctx.device_id)) {
    QUILLORY_TRY(
        store_write(ctx.store, [&](Connection& c) { return sync_note_file_refs_clear(c, ctx.stack_id); }));
  }

  QUILLORY_TRY_ASSIGN(auto named, sync_recovery_checks(ctx.store, ctx.recovery, ctx.device_id, ctx.stack_id,
                                                       RecoveryDriveListing{device_folders, drive_notes}));
  // Adds to the set, so notes already named in this context are kept.
  ctx.recovery_set.insert(named.begin(), named.end());
  // Copied, not moved, because the picture step below still reads the listing.
  ctx.recovery_listing = listing;

  std::vector<std::string> hashes;
  QUILLORY_PASS_STEP(collect_sealed_pictures(ctx, listing, hashes));
  // With no pictures found, no write transaction is opened.
  if (!hashes.empty()) {
    QUILLORY_TRY(
        store_write(ctx.store, [&](Connection& c) { return sync_blob_mark_take_off_one(c, ctx.stack_id, hashes); }));
  }
  return pass_finished();
}

}  // namespace quillory
