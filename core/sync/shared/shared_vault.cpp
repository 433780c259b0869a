#include "core/sync/shared/shared_vault.h"

#include <optional>
#include <utility>

#include "core/sync/drive/drive_put_making_folder.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/shared/vault_record_order.h"
#include "core/sync/sync_vault_setting.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_sync_file.h"

namespace quillory {

namespace {

using Candidate = std::optional<std::pair<std::string, VaultKeyRecord>>;

struct DriveCopy {
  std::optional<std::string> bytes;     // what the drive answered, read or not
  std::optional<VaultKeyRecord> record;  // the bytes as a record, when they read
};

// A PC's vault file: nothing when it is missing or does not read; the drive's
// problem, or too new, otherwise.
Result<DriveResult<DriveCopy>> fetch(CloudDrive& drive, const std::string& path) {
  DriveCopy copy;
  auto got = drive.get(path);
  if (!got) {
    if (got.error().is_not_found()) return DriveResult<DriveCopy>(std::move(copy));
    return DriveResult<DriveCopy>(std::unexpected(std::move(got.error())));
  }
  auto read = sync_vault_file_parse(got->bytes);
  if (!read && read.error().code() == ErrorCode::sync_too_new) {
    return DriveResult<DriveCopy>(std::unexpected(DriveError::too_new()));
  }
  copy.bytes = std::move(got->bytes);
  if (read) copy.record = std::move(*read);
  return DriveResult<DriveCopy>(std::move(copy));
}

Result<DriveResult<bool>> stop(DriveError problem) { return DriveResult<bool>(std::unexpected(std::move(problem))); }

}  // namespace

Result<DriveResult<bool>> sync_shared_vault_run(const Store& store, CloudDrive& drive, std::string_view provider,
                                                std::span<const std::string> others) {
  const std::string& self = store.device_id();
  auto own_path = sync_path_vault_file(self);
  auto own_folder = sync_path_device_shared_folder(self);
  if (!own_path || !own_folder) return fail(CoreError::internal());  // the store's id is a ULID

  // A core failure leaves as the outer error; a drive failure stops the pass inside the answer.
  QUILLORY_TRY_ASSIGN(auto local, store_read(store, [](Connection& c) { return vault_sync_state_read(c); }));
  QUILLORY_TRY_ASSIGN(const bool may_take, store_read(store, [](Connection& c) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(const bool on, sync_vault_enabled(c));
    if (!on) return false;
    QUILLORY_TRY_ASSIGN(const bool has, vault_header_exists(c));
    return !has;
  }));

  QUILLORY_TRY_ASSIGN(auto own, fetch(drive, *own_path));
  if (!own) return stop(std::move(own.error()));
  DriveCopy& copy = *own;

  // This PC's candidate: the drive's copy of its own file when this PC has no
  // record and may take one, or when the copy is newer and its key is known
  // here (a key change on another run of this PC); otherwise its own record.
  bool take_copy = false;
  if (copy.record) {
    if (!local) {
      take_copy = may_take;
    } else if (sync_stamp_is_newer(*copy.record, *local)) {
      QUILLORY_TRY_ASSIGN(take_copy,
                          store_read(store, [&](Connection& c) { return vault_key_ids_known(c, copy.record->key_id); }));
    }
  }
  Candidate chosen;
  if (take_copy) {
    chosen.emplace(self, std::move(*copy.record));
  } else if (local) {
    const std::string bytes = sync_vault_file_write(*local);
    if (copy.bytes != bytes) {
      if (auto put = drive_put_making_folder(drive, *own_folder, *own_path, bytes); !put) {
        return stop(std::move(put.error()));
      }
    }
    chosen.emplace(self, std::move(*local));
  } else if (auto removed = drive.remove(*own_path); !removed && !removed.error().is_not_found()) {
    return stop(std::move(removed.error()));
  }

  for (const auto& pc : others) {
    auto path = sync_path_vault_file(pc);
    if (!path) continue;  // the pass lists ULIDs only
    QUILLORY_TRY_ASSIGN(auto theirs, fetch(drive, *path));
    if (!theirs) return stop(std::move(theirs.error()));
    if (!theirs->record) continue;
    if (!chosen || vault_record_precedes(*theirs->record, chosen->second)) {
      chosen.emplace(pc, std::move(*theirs->record));
    }
  }

  QUILLORY_TRY_ASSIGN(const bool changed, vault_remote_store(store, provider, chosen));
  return DriveResult<bool>(changed);
}

}  // namespace quillory
