// The snapshot writer.
#include "core/store/snapshots/snapshot_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <vector>

#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_names.h"

namespace quillory {

namespace {

// Writes a snapshot into an "incomplete-" folder and returns the record that finishing needs to
// rename it. The order matters: the database is copied, scrubbed and closed first, then the
// picture hashes are read from that copy, so the files carried match what the copy says and not
// what the live store says by then. Pictures are copied next, and files and folders are flushed
// last, from the inside out. A picture that cannot be copied is only counted, while any other
// failure removes the folder and returns the error.
CoreError sqlite_error(sqlite3* db, int rc) {
  return core_error_from_sqlite(SqliteError::from_code(rc, db ? sqlite3_errmsg(db) : ""));
}

Status exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(sqlite_error(db, rc));
  return {};
}

// Whether anything has that name; `io` when that cannot be told.
Result<bool> entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a link whose target is gone still counts as taking the
  // name.
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(CoreError::io(IoError::from_errno(errno)));
}

// Copies the store's database into `target` through the online backup.
Status copy_database(sqlite3* source, const std::filesystem::path& target, SnapshotCopyScrub scrub) {
  // Created before SQLite sees it, so the copy is the owner's only.
  {
    // O_EXCL makes this fail when anything, even a link, already has the name, so no existing file
    // is written into.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(CoreError::io(IoError::from_errno(errno)));
    ::close(fd);
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand back a connection even when opening fails, so it is owned before the result is
  // checked.
  SqliteHandle copy(raw);
  if (rc != SQLITE_OK) return fail(sqlite_error(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  // Written without a journal or flushes: the whole file is flushed once at the end.
  QUILLORY_TRY(exec(raw, "PRAGMA main.journal_mode = OFF"));
  QUILLORY_TRY(exec(raw, "PRAGMA main.synchronous = OFF"));
  sqlite3_backup* backup = sqlite3_backup_init(raw, "main", source, "main");
  // The backup interface leaves its errors on the destination connection, which is why the copy is
  // asked and not the source.
  if (backup == nullptr) return fail(sqlite_error(raw, sqlite3_extended_errcode(raw)));
  do {
    // Copies up to 100 pages a step: a database of 250 pages takes three steps, and the third
    // answers SQLITE_DONE. Busy and locked are not final errors, so the step is tried again.
    rc = sqlite3_backup_step(backup, 100);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  // Needed after a failed copy too, because the connection cannot be closed while a backup on it
  // is unfinished.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(sqlite_error(raw, rc));
  // Runs on the copy only, and before the hashes are read, so pictures whose rows it drops are not
  // carried.
  if (scrub != nullptr) QUILLORY_TRY(scrub(raw));
  // The copied header brings along the source's WAL mark if it has one; this clears it, so the
  // copy can be read without companion files.
  QUILLORY_TRY(exec(raw, "PRAGMA main.journal_mode = DELETE"));
  // Plain sqlite3_close reports a connection still in use, where the handle's own closer would put
  // the closing off unseen. Releasing the handle keeps it from closing a second time.
  rc = sqlite3_close(copy.release());
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, "closing the copy failed")));
  return {};
}

Result<std::vector<std::string>> carried_hashes(const std::filesystem::path& database) {
  QUILLORY_TRY_ASSIGN(auto db, snapshot_open_read_only(database));
  QUILLORY_TRY_ASSIGN(auto filter, backup_picture_filter(db.get()));
  const std::string sql = "SELECT hash FROM attachments a WHERE " + filter;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr);
  std::vector<std::string> hashes;
  // A failed prepare skips the loop and keeps its error code. Each row sets the code back to
  // SQLITE_OK to go on, so only a complete read ends with SQLITE_DONE.
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    // A null hash becomes an empty string, which later fails the hash check and is counted as a
    // missing picture.
    hashes.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return fail(sqlite_error(db.get(), rc));
  return hashes;
}

}  // namespace

// Hashes from the database become parts of a path, so this must be asked before a path is built:
// 64 characters of 0-9 and a-f leave no room for a slash or "..". Capital letters are refused.
bool backup_is_picture_hash(std::string_view hash) {
  if (hash.size() != 64) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The first two characters name a subfolder: a hash starting "ab12" lies at base/ab/ab12 and so
// on.
std::filesystem::path backup_picture_path(const std::filesystem::path& base, std::string_view hash) {
  return base / std::string(hash.substr(0, 2)) / std::string(hash);
}

// Returns an SQL condition for a query that names the attachments table "a". Without the column
// every picture passes. With it, a marked picture passes if at least one note linked to it either
// has no valid reference list or lists its hash; a valid list without the hash does not keep it.
Result<std::string> backup_picture_filter(sqlite3* db) {
  QUILLORY_TRY_ASSIGN(auto has_column,
                      snapshot_query_int(db, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('attachments') "
                                             "WHERE name = 'in_sealed_note')"));
  if (has_column == 0) return std::string("1");
  const std::string a =
      "NOT EXISTS(SELECT 1 FROM bodies b WHERE b.note_id = na.note_id AND json_valid(b.attachment_refs))";
  // The CASE gives json_each an empty array in place of malformed text, which would otherwise end
  // the whole query with an error.
  const std::string b =
      "EXISTS(SELECT 1 FROM bodies b, json_each(CASE WHEN json_valid(b.attachment_refs) THEN b.attachment_refs "
      "ELSE '[]' END) je WHERE b.note_id = na.note_id AND je.value = na.hash)";
  return "(a.in_sealed_note = 0 OR EXISTS(SELECT 1 FROM note_attachments na WHERE na.hash = a.hash AND (" + a +
         " OR " + b + ")))";
}

Result<PendingSnapshot> backup_snapshot_write(sqlite3* source, const std::filesystem::path& data_dir,
                                              const std::filesystem::path& backups_dir, std::string_view prefix,
                                              Timestamp time, SnapshotCopyScrub scrub) {
  QUILLORY_TRY(backup_make_private_dir(backups_dir, true));

  PendingSnapshot pending;
  pending.kind = backup_kind_of_prefix(prefix);
  // Looks for a second in which both names are free: if 090502 is taken, 090503 is tried. The
  // shifted time is the one recorded, so it agrees with the name.
  for (;;) {
    pending.name = std::string(prefix) + backup_snapshot_stamp(time);
    pending.incomplete_folder = backups_dir / (std::string(kIncompletePrefix) + pending.name);
    pending.final_folder = backups_dir / pending.name;
    QUILLORY_TRY_ASSIGN(auto incomplete_taken, entry_exists(pending.incomplete_folder));
    QUILLORY_TRY_ASSIGN(auto final_taken, entry_exists(pending.final_folder));
    if (!incomplete_taken && !final_taken) break;
    time += std::chrono::seconds(1);
  }
  pending.time = time;
  // Without parents an existing folder is an error, so a folder made by someone else since the
  // check is not written into.
  QUILLORY_TRY(backup_make_private_dir(pending.incomplete_folder, false));

  auto write = [&]() -> Status {
    const auto database = pending.incomplete_folder / kSnapshotDatabase;
    QUILLORY_TRY(copy_database(source, database, scrub));
    for (const char* companion : {"-wal", "-shm"}) {
      std::error_code ignored;
      std::filesystem::remove(database.string() + companion, ignored);
    }
    QUILLORY_TRY_ASSIGN(auto hashes, carried_hashes(database));

    const auto live = data_dir / "attachments";
    const auto copied = pending.incomplete_folder / "attachments";
    std::set<std::string> folders;
    std::vector<std::filesystem::path> files{database};
    for (const auto& hash : hashes) {
      if (!backup_is_picture_hash(hash)) {
        ++pending.missing_pictures;
        continue;
      }
      const auto target = backup_picture_path(copied, hash);
      QUILLORY_TRY(backup_make_private_dir(target.parent_path(), true));
      folders.insert(target.parent_path().string());
      // Not flushed one by one; the target joins the list that is flushed after the loop.
      if (backup_copy_file(backup_picture_path(live, hash), target, false)) {
        files.push_back(target);
      } else {
        // A picture that cannot be copied is left out whole, never half.
        ++pending.missing_pictures;
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
      }
    }
    // Flushed after all are written: the first flush commits every new file
    // at once, the others then find little left to do.
    for (const auto& file : files) QUILLORY_TRY(backup_fsync(file, false));
    // Flushing a file does not make its name in the folder durable, so the folders follow their
    // files, innermost first.
    for (const auto& folder : folders) QUILLORY_TRY(backup_fsync(folder, true));
    // With no valid hash the attachments folder was never made, and flushing it would fail the
    // whole snapshot.
    if (!folders.empty()) QUILLORY_TRY(backup_fsync(copied, true));
    return backup_fsync(pending.incomplete_folder, true);
  };
  // The result of the removal is dropped so that the caller sees the error that stopped the
  // writing.
  if (auto written = write(); !written) {
    (void)backup_remove_tree(pending.incomplete_folder);
    return fail(std::move(written.error()));
  }
  return pending;
}

}  // namespace quillory
