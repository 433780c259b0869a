// Restoring a snapshot in place of the open store.
#include "core/backup/snapshot_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "core/backup/backup_settings_ops.h"
#include "core/crypto/sha256.h"
#include "core/io/unique_fd.h"
#include "core/opening/snapshot_copy_scrub.h"
#include "core/opening/store_open_full.h"
#include "core/settings/general_settings.h"
#include "core/store/schema_made.h"
#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_finish.h"
#include "core/store/snapshots/snapshot_listing.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_tree.h"
#include "core/store/snapshots/snapshot_writer.h"
#include "core/sync/restore/sync_restore.h"
#include "core/sync/status/sync_status.h"

namespace quillory {

namespace {

CoreError refused() { return CoreError(ErrorCode::backup); }

// A sound database holding exactly the schema this program made at one of
// the versions it can open (or upgrade). The schema is compared first: the
// integrity check evaluates CHECK clauses and indexed expressions, and a
// planted one must not run even there.
Result<bool> restorable(const std::filesystem::path& database) {
  struct stat st {};
  if (::lstat(database.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  {
    auto conn = Connection::open(database.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
    if (!conn) return fail(core_error_from_sqlite(std::move(conn.error())));
    QUILLORY_TRY_ASSIGN(auto ours, schema_is_ours(*conn));
    if (!ours) return false;
  }
  return backup_integrity_ok(database);
}

Status remove_wal_shm(const std::filesystem::path& live) {
  for (const char* companion : {"-wal", "-shm"}) {
    const std::string path = live.string() + companion;
    QUILLORY_TRY(backup_with_retry([&] { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }));
  }
  return {};
}

// Copies the open file `source` to the staged file and flushes it; on
// failure nothing stays.
Status stage_copy(int source, const std::filesystem::path& staged) {
  if (auto copied = backup_copy_open_file(source, staged, true); !copied) {
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    return fail(std::move(copied.error()));
  }
  return {};
}

// Renames the staged file over the live database, then flushes the folder so
// that the swap outlasts a power loss. Once the rename is done the staged file
// is the live one, whatever the flush answers: what follows goes on from
// there, so a failed flush is not a failed swap, only one `unflushed` lists
// under `what`.
Status swap_in(const std::filesystem::path& staged, const std::filesystem::path& live, std::string_view what,
               UnflushedFolders* unflushed) {
  QUILLORY_TRY(backup_rename_with_retry(staged, live));
  if (auto flushed = backup_fsync(live.parent_path(), true); !flushed && unflushed != nullptr) {
    const auto& io = flushed.error().io_error();
    unflushed->push_back({live.parent_path(), std::string(what), io ? io->text : flushed.error().display()});
  }
  return {};
}

bool same_content(const std::filesystem::path& file, std::string_view hash) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return sha256_hex(std::string_view(bytes.data(), bytes.size())) == hash;
}

// The snapshot's pictures (the open folder `source`) into the live folder.
// Each entry is opened below its folder without following a link, so a link
// the check before missed still leads nowhere (`backup`). Names are content
// hashes: a live file whose content matches its name is already right and
// stays; any other goes in through a temporary name and a rename, never
// half-written.
Status copy_pictures(int source, const std::filesystem::path& target) {
  QUILLORY_TRY(backup_make_private_dir(target, true));
  QUILLORY_TRY_ASSIGN(const auto names, snapshot_folder_names(source));
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(source, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(CoreError::io(IoError::from_errno(errno)));
    }
    const auto to = target / name;
    if (S_ISDIR(st.st_mode)) {
      QUILLORY_TRY_ASSIGN(const UniqueFd below, snapshot_folder_at(source, name));
      QUILLORY_TRY(copy_pictures(below.get(), to));
      continue;
    }
    if (backup_is_picture_hash(name) && same_content(to, name)) continue;
    QUILLORY_TRY_ASSIGN(const UniqueFd file, snapshot_file_at(source, name));
    const auto temporary = target / (".restoring-" + name);
    std::error_code ec;
    if (auto copied = backup_copy_open_file(file.get(), temporary, true); !copied) {
      std::filesystem::remove(temporary, ec);
      return fail(std::move(copied.error()));
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
      const int err = errno;
      std::filesystem::remove(temporary, ec);
      return fail(CoreError::io(IoError::from_errno(err)));
    }
  }
  return {};
}

// The snapshot folder, checked whole before anything changes: a folder (not
// a link to one) holding only folders and regular files, with its database.
// Anything else is a damaged snapshot.
Result<UniqueFd> open_snapshot(const std::filesystem::path& path) {
  auto folder = snapshot_folder_open(path);
  if (!folder || !snapshot_tree_check(folder->get())) return fail(refused());
  if (!snapshot_file_at(folder->get(), std::string(kSnapshotDatabase))) return fail(refused());
  return std::move(*folder);
}

std::string warning_text(std::string_view before, const CoreError& e, std::string_view after) {
  return std::string(before) + std::string(e.user_message()) + std::string(after);
}

}  // namespace

Result<bool> backup_integrity_ok(const std::filesystem::path& database) {
  QUILLORY_TRY_ASSIGN(auto db, snapshot_open_read_only(database));
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &stmt, nullptr);
  bool ok = false;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      ok = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(db.get()))));
  }
  return ok;
}

Result<RestoreOutcome> backup_restore(Store store, std::string_view id, UnflushedFolders* unflushed) {
  const auto backups = store_backups_dir(store);
  const std::filesystem::path live = store.database_path();
  const std::filesystem::path staged = live.string() + ".restoring";
  const auto data_dir = store.data_dir();

  // Checking: nothing changes yet.
  QUILLORY_TRY_ASSIGN(auto entries, backup_snapshot_entries(backups));
  const SnapshotEntry* entry = nullptr;
  for (const auto& e : entries) {
    if (e.name == id) entry = &e;
  }
  if (entry == nullptr) return fail(CoreError::not_found());
  QUILLORY_TRY_ASSIGN(const UniqueFd folder, open_snapshot(entry->path));
  const auto source = entry->path / kSnapshotDatabase;
  auto sound = restorable(source);
  if (!sound || !*sound) return fail(refused());
  Snapshot restored = backup_snapshot_describe(*entry);

  QUILLORY_TRY_ASSIGN(auto backup_settings, backup_settings_read(store));
  QUILLORY_TRY_ASSIGN(auto sync_state, sync_pending_summary_read(store, store.device_id()));
  QUILLORY_TRY_ASSIGN(auto general, general_settings_get(store));

  auto pending = [&]() -> Result<PendingSnapshot> {
    QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
    return backup_snapshot_write(guard->handle(), data_dir, backups, kPreRestorePrefix, time_now_ms(),
                                 store_snapshot_copy_scrub);
  }();
  if (!pending) return fail(std::move(pending.error()));
  QUILLORY_TRY_ASSIGN(auto pre_restore, backup_snapshot_finish(*pending));

  // Replacing: the old store closes; its file stays until the rename.
  { Store closing = std::move(store); }
  QUILLORY_TRY(remove_wal_shm(live));
  {
    std::error_code ignored;  // a staged file an earlier restore left
    std::filesystem::remove(staged, ignored);
  }
  {
    // The copy that goes live is read from the folder checked above.
    QUILLORY_TRY_ASSIGN(const UniqueFd database, snapshot_file_at(folder.get(), std::string(kSnapshotDatabase)));
    QUILLORY_TRY(stage_copy(database.get(), staged));
  }
  auto drop_staged = [&] {
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
  };
  auto staged_sound = restorable(staged);
  if (!staged_sound || !*staged_sound) {
    drop_staged();
    return fail(refused());
  }
  if (auto forgot = sync_forget_on_restore(staged); !forgot) {
    drop_staged();
    return fail(std::move(forgot.error()));
  }
  if (auto copied = [&]() -> Status {
        // No pictures folder: nothing to copy. A link there is refused below.
        struct stat st {};
        if (::fstatat(folder.get(), "attachments", &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return errno == ENOENT ? Status{} : fail(CoreError::io(IoError::from_errno(errno)));
        }
        if (S_ISREG(st.st_mode)) return {};
        QUILLORY_TRY_ASSIGN(const UniqueFd pictures, snapshot_folder_at(folder.get(), "attachments"));
        return copy_pictures(pictures.get(), data_dir / "attachments");
      }();
      !copied) {
    drop_staged();
    return fail(std::move(copied.error()));
  }
  QUILLORY_TRY(swap_in(staged, live, "the restored database went in", unflushed));

  // Reopening.
  auto reopened = store_open_full(live);
  if (!reopened) {
    const CoreError opening = std::move(reopened.error());
    auto put_back = [&]() -> Status {
      QUILLORY_TRY(remove_wal_shm(live));
      QUILLORY_TRY_ASSIGN(const UniqueFd kept, snapshot_folder_open(pre_restore.path));
      QUILLORY_TRY_ASSIGN(const UniqueFd database, snapshot_file_at(kept.get(), std::string(kSnapshotDatabase)));
      QUILLORY_TRY(stage_copy(database.get(), staged));
      return swap_in(staged, live, "the original database was put back", unflushed);
    }();
    if (put_back) return fail(opening);
    return fail(CoreError::restore_not_rolled_back(
        pre_restore.path, "putting the original back failed: " + std::string(put_back.error().user_message()) +
                              " The restore itself failed: " + std::string(opening.user_message())));
  }

  // Carrying this PC's own settings over.
  RestoreOutcome outcome{std::move(*reopened), std::move(restored), std::move(pre_restore), std::nullopt};
  std::vector<std::string> warnings;
  if (auto kept = backup_settings_put(outcome.store, backup_settings); !kept) {
    warnings.push_back(warning_text("your notes are restored, but your backup settings could not be kept (",
                                    kept.error(), "), so they are the backup's; check them in Settings > Backups"));
  }
  GeneralSettingsPatch claude;
  claude.claude_connection = general.claude_connection;
  if (auto kept = general_settings_set(outcome.store, claude); !kept) {
    warnings.push_back(warning_text("your notes are restored, but the Claude connection could not be kept (",
                                    kept.error(), "), so it is the backup's; check it in Settings > General"));
  }
  if (auto kept = sync_reset_after_restore(outcome.store, sync_state); !kept) {
    warnings.push_back(warning_text(
        "your notes are restored, but this PC's place on your drive could not be kept (", kept.error(),
        "), so it syncs as a new device and compares every synced stack with the drive"));
  }
  if (auto tidied = store_optimize_and_checkpoint(outcome.store); !tidied) {
    warnings.push_back(warning_text("your notes are restored, but the restored file could not be tidied up (",
                                    tidied.error(), "); Quillory finishes that on the next lock"));
  }
  if (!warnings.empty()) {
    std::string joined;
    for (const auto& w : warnings) joined += (joined.empty() ? "" : "; ") + w;
    outcome.warning = std::move(joined);
  }
  return outcome;
}

}  // namespace quillory
