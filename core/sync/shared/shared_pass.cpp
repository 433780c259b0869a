#include "core/sync/shared/shared_pass.h"

#include <mutex>
#include <set>

#include "core/ids/ulid.h"
#include "core/sync/drive/drive_put_making_folder.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/shared/shared_apply.h"
#include "core/sync/shared/shared_local.h"
#include "core/sync/shared/shared_vault.h"

namespace quillory {

namespace {

SharedSyncOutcome stopped(DriveError problem, bool changed) {
  return SharedSyncOutcome{.problem = std::move(problem), .changed = changed, .vault_changed = false};
}

bool too_new(const CoreError& e) { return e.code() == ErrorCode::sync_too_new; }

// Whether every entry of `file` is already the local entry of its key. Such a
// file cannot change anything: equal entries never win, and their stamps were
// folded into the clock when they became local.
template <class E>
bool all_held(const std::map<std::string, E>& theirs, const std::map<std::string, E>& ours) {
  for (const auto& [key, entry] : theirs) {
    const auto it = ours.find(key);
    if (it == ours.end() || !(it->second == entry)) return false;
  }
  return true;
}

// Applies one file unless the store already holds all of it; `local` is the
// store's shared content as last read, refreshed after a change.
Result<bool> apply_unless_held(const Store& store, const SharedFile& file, std::optional<SharedFile>& local) {
  if (!local) {
    QUILLORY_TRY_ASSIGN(auto read, store_read_shared_local(store));
    local = std::move(read);
  }
  if (all_held(file.tag_colors, local->tag_colors) && all_held(file.smart_stacks, local->smart_stacks)) return false;
  QUILLORY_TRY_ASSIGN(auto applied, sync_shared_apply(store, file));
  if (applied) local.reset();
  return applied;
}

}  // namespace

Result<SharedSyncOutcome> sync_shared_run(const Store& store, CloudDrive& drive, std::string_view provider) {
  auto key_lock = store_stack_lock(store, kSharedPassLockKey);
  std::lock_guard hold(*key_lock);
  const std::string& self = store.device_id();
  auto own_path = sync_path_shared_file(self);
  auto own_folder = sync_path_device_shared_folder(self);
  if (!own_path || !own_folder) return fail(CoreError::internal());  // the store's id is a ULID

  bool changed = false;
  std::optional<SharedFile> local;
  std::set<std::string> others;
  auto listed = drive.list(kDevicesFolder);
  if (!listed && !listed.error().is_not_found()) return stopped(std::move(listed.error()), changed);
  if (listed) {
    for (const auto& entry : *listed) {
      if (entry.folder && entry.name != self && ulid_text_is_valid(entry.name)) others.insert(entry.name);
    }
  }

  for (const auto& pc : others) {
    auto got = drive.get(*sync_path_shared_file(pc));
    if (!got) {
      if (got.error().is_not_found()) continue;
      return stopped(std::move(got.error()), changed);
    }
    auto file = shared_file_read(got->bytes);
    if (!file) {
      if (too_new(file.error())) return stopped(DriveError::too_new(), changed);
      continue;
    }
    QUILLORY_TRY_ASSIGN(auto applied, apply_unless_held(store, *file, local));
    changed = changed || applied;
  }

  std::optional<std::string> own_bytes;
  if (auto got = drive.get(*own_path); got) {
    own_bytes = std::move(got->bytes);
    if (auto file = shared_file_read(*own_bytes); file) {
      QUILLORY_TRY_ASSIGN(auto applied, apply_unless_held(store, *file, local));
      changed = changed || applied;
    } else if (too_new(file.error())) {
      return stopped(DriveError::too_new(), changed);
    }
  } else if (!got.error().is_not_found()) {
    return stopped(std::move(got.error()), changed);
  }

  // Read afresh: local edits may have landed since the last read.
  QUILLORY_TRY_ASSIGN(auto merged, store_read_shared_local(store));
  const std::string bytes = shared_file_write(merged);
  if (own_bytes != bytes) {
    if (auto put = drive_put_making_folder(drive, *own_folder, *own_path, bytes); !put) {
      return stopped(std::move(put.error()), changed);
    }
  }

  const std::vector<std::string> ids(others.begin(), others.end());
  QUILLORY_TRY_ASSIGN(auto vault, sync_shared_vault_run(store, drive, provider, ids));
  if (!vault) return stopped(std::move(vault.error()), changed);
  return SharedSyncOutcome{.problem = std::nullopt, .changed = changed, .vault_changed = *vault};
}

}  // namespace quillory
