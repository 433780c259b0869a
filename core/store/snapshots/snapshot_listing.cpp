// Listing and describing snapshot folders.
#include "core/store/snapshots/snapshot_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_tree.h"
#include "core/store/snapshots/snapshot_writer.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// Lists the entries of a folder that holds snapshots and turns one such entry into the description
// shown to the user. Listing judges entries by name and type alone and opens no database;
// describing opens the entry's database read-only and counts from it. Kind and time pass unchanged
// from the entry to the description, while sizes and counts are read at the time of the call. A
// read error ends a listing, but in a description it becomes a warning.
std::uint32_t clamp_count(std::int64_t n) {
  if (n < 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

constexpr std::string_view kUnrecognizedWarning = "this is not a Quillory snapshot name, so retention never removes it";
constexpr std::string_view kUnreadableWarning =
    "its database could not be read here; Restore checks it again before it replaces anything";

}  // namespace

Result<std::vector<SnapshotEntry>> backup_snapshot_entries(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::vector<SnapshotEntry>{};
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
  std::vector<SnapshotEntry> entries;
  for (auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
    const std::string name = it->path().filename().string();
    if (!text_utf8_valid(name)) continue;
    SnapshotEntry entry{name, it->path(), SnapshotKind::unrecognized, std::nullopt};
    // A link to a folder is no snapshot folder: the type of the entry itself decides.
    const bool directory = it->symlink_status(ec).type() == std::filesystem::file_type::directory;
    if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
    // Only a real folder can earn a kind or be left out as incomplete; a plain file called
    // "quillory-20260307-090502" stays unrecognized and has no time.
    if (directory) {
      if (backup_is_incomplete_name(name)) continue;
      if (auto parsed = backup_snapshot_name_parse(name)) {
        entry.kind = parsed->kind;
        entry.time = parsed->time;
      }
    }
    entries.push_back(std::move(entry));
  }
  // A failed increment makes the iterator equal to the end, so the loop stops before its own check
  // and the error has to be caught here.
  if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
  std::stable_sort(entries.begin(), entries.end(), [](const SnapshotEntry& a, const SnapshotEntry& b) {
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    if (a.time && *a.time != *b.time) return *a.time > *b.time;
    // Snapshots of different kinds can carry the same second: "pre-import-20260307-090502" then
    // comes before "quillory-20260307-090502".
    return a.name < b.name;
  });
  return entries;
}

void backup_warning_append(Snapshot& snapshot, std::string_view text) {
  if (snapshot.warning) {
    *snapshot.warning += "; ";
    *snapshot.warning += text;
  } else {
    snapshot.warning = std::string(text);
  }
}

Snapshot backup_snapshot_describe(const SnapshotEntry& entry) {
  Snapshot s;
  s.id = entry.name;
  s.path = entry.path.string();
  s.kind = entry.kind;
  s.taken_at = entry.time;
  // A plain file ends up with two warnings joined by "; ": this one, and the unreadable one
  // because it cannot be opened as a folder.
  if (entry.kind == SnapshotKind::unrecognized) backup_warning_append(s, kUnrecognizedWarning);
  const auto database = entry.path / kSnapshotDatabase;
  // The folder and its database as they are, never what a link there names;
  // only a regular file (SQLite would create a missing one).
  struct stat st {};
  auto opened = [&]() -> Status {
    QUILLORY_TRY_ASSIGN(const UniqueFd folder, snapshot_folder_open(entry.path));
    QUILLORY_TRY_ASSIGN(const UniqueFd file, snapshot_file_at(folder.get(), std::string(kSnapshotDatabase)));
    if (::fstat(file.get(), &st) != 0) return fail(CoreError::io(IoError::from_errno(errno)));
    return {};
  }();
  if (opened) s.bytes = static_cast<std::uint64_t>(st.st_size);

  // A lambda, so that a failed step leaves only this block and the description is still returned.
  // The fields are set after the last query, so a failure midway leaves no mixture of counts.
  auto counts = [&]() -> Status {
    if (!opened) return opened;
    QUILLORY_TRY_ASSIGN(auto db, snapshot_open_read_only(database));
    QUILLORY_TRY_ASSIGN(auto notes, snapshot_query_int(db.get(), "SELECT count(*) FROM notes WHERE deleted_at IS NULL"));
    QUILLORY_TRY_ASSIGN(auto filter, backup_picture_filter(db.get()));
    QUILLORY_TRY_ASSIGN(auto pictures,
                        snapshot_query_int(db.get(), ("SELECT count(*) FROM attachments a WHERE " + filter).c_str()));
    QUILLORY_TRY_ASSIGN(auto picture_bytes,
                        snapshot_query_int(db.get(),
                                           ("SELECT coalesce(sum(bytes), 0) FROM attachments a WHERE " + filter).c_str()));
    s.note_count = clamp_count(notes);
    s.attachment_count = clamp_count(pictures);
    // Picture sizes come from the database rows, not from the files: a database of 4096 bytes
    // whose rows add up to 10000 gives 14096.
    if (picture_bytes > 0) s.bytes += static_cast<std::uint64_t>(picture_bytes);
    return {};
  };
  if (!counts()) {
    s.note_count = 0;
    s.attachment_count = 0;
    // The stat record is still zeroed when the database could not be opened, which gives 0 bytes;
    // a file that opened but could not be queried reports its own size.
    s.bytes = st.st_size > 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    backup_warning_append(s, kUnreadableWarning);
  }
  return s;
}

}  // namespace quillory
