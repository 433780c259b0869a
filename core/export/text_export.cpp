/*
 * Exports a stack in three phases: path checks, building both texts in memory, then two file
 * writes followed by a database transaction. The destination's path key links the ends:
 * target_check looks it up before the writes, and record stores rows under it afterwards. No
 * transaction spans the file writes, which is why record compares body hashes again.
 */
#include "core/export/text_export.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/crypto/sha256.h"
#include "core/export/companion.h"
#include "core/export/export_file.h"
#include "core/import/chunk_text.h"
#include "core/io/path_key.h"
#include "core/notes/bulk/stack_export_listing.h"
#include "core/store/notes/import_file_rows.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/time/time.h"

namespace quillory {

namespace {

// A folder or a link at the path is refused; nothing there is fine.
Status regular_destination(const std::filesystem::path& path) {
  struct stat st {};
  // lstat describes a link itself; stat would follow it and the link test below could never match.
  if (::lstat(path.c_str(), &st) != 0) {
    // Other errors, such as a folder that may not be searched, leave the kind of path unknown, so
    // they stop the export.
    if (errno == ENOENT) return {};
    return fail(CoreError::io(IoError::from_errno(errno, "reading the export destination")));
  }
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
    return fail(CoreError::invalid_input("Choose a regular file destination."));
  }
  return {};
}

Status target_check(const Store& store, const std::string& key, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Status {
    // A path that also has an export_files row passes, although record gives it an import_files
    // row too; this is what lets a stack be exported to the same file again.
    QUILLORY_TRY_ASSIGN(const bool source,
                        core_result(query_row(c,
                                              "SELECT EXISTS(SELECT 1 FROM import_files WHERE path = ?1) AND NOT "
                                              "EXISTS(SELECT 1 FROM export_files WHERE path = ?1)",
                                              {key}, rows::bool0)));
    if (source) return fail(CoreError::invalid_input("Choose a new export file; this file is an import source."));
    QUILLORY_TRY_ASSIGN(const bool other,
                        core_result(query_row(c,
                                              "SELECT EXISTS(SELECT 1 FROM import_files WHERE path = ?1 AND "
                                              "stack_id != ?2)",
                                              {key, stack_id}, rows::bool0)));
    if (other) return fail(CoreError::invalid_input("Choose a new file for a different stack."));
    return {};
  });
}

Status record(const Store& store, const std::string& key, std::string_view stack_id,
              const std::vector<ExportNoteText>& notes, const ExportText& built) {
  const Timestamp now = time_now_ms();
  return store_write(store, [&](Connection& c) -> Status {
    // All notes are compared before the first row is written. A missing hash means the body is
    // gone or the note now has a vault entry; a different hash means the text changed after the
    // listing was read.
    for (const ExportNoteText& n : notes) {
      QUILLORY_TRY_ASSIGN(auto hash, absent_if_no_row(query_row(
                                         c,
                                         "SELECT body_hash FROM bodies WHERE note_id = ?1 AND NOT EXISTS("
                                         "SELECT 1 FROM vault_entries WHERE note_id = ?1)",
                                         {n.note_id}, rows::text0)));
      if (!hash || *hash != sha256_hex(n.text)) return fail(CoreError::busy());
    }
    QUILLORY_TRY(import_file_upsert(c, key, now, static_cast<std::int64_t>(built.text.size()), now,
                                    static_cast<std::int64_t>(notes.size()), stack_id));
    // Clears the unsealed chunks of an earlier export to this path: going from 5 notes to 3 would
    // otherwise leave rows for indexes 3 and 4.
    QUILLORY_TRY(import_chunks_delete_unsealed(c, key));
    for (std::uint32_t i = 0; i < notes.size(); ++i) {
      QUILLORY_TRY(import_chunk_insert(c, key, import_plain_chunk_hash(notes[i].text), i, notes[i].note_id));
    }
    return export_file_upsert(c, key, built.companion.digest);
  });
}

}  // namespace

Result<TextExportCounts> export_to_file(const Store& store, std::string_view stack_id,
                                        const std::filesystem::path& destination) {
  const std::filesystem::path companion_path = export_companion_path(destination);
  QUILLORY_TRY(export_destination_check(store, destination));
  QUILLORY_TRY(export_destination_check(store, companion_path));
  QUILLORY_TRY(regular_destination(destination));
  QUILLORY_TRY(regular_destination(companion_path));
  QUILLORY_TRY(target_check(store, file_path_key(destination), stack_id));

  QUILLORY_TRY_ASSIGN(StackExportListing listing, export_stack_tx(store, stack_id));
  std::vector<ExportNoteText> notes;
  notes.reserve(listing.notes.size());
  // Moves the strings out of the listing; after this loop only its sealed_count is read.
  for (StackExportEntry& e : listing.notes) notes.push_back({std::move(e.note_id), std::move(e.body.plain_text)});
  const ExportText built = export_text_build(notes);
  const std::string companion = export_companion_to_json(built.companion);
  if (companion.size() > kCompanionMaxBytes) return fail(CoreError::invalid_input("Too many notes for one export."));

  // The companion goes first, so if its write fails the text file is not touched.
  QUILLORY_TRY(export_file_write(companion_path, companion));
  QUILLORY_TRY(export_file_write(destination, built.text));
  // Needs the same notes the file was built from, since their texts are hashed against the stored
  // bodies.
  QUILLORY_TRY(record(store, file_path_key(destination), stack_id, notes, built));
  return TextExportCounts{static_cast<std::uint32_t>(notes.size()), static_cast<std::uint32_t>(listing.sealed_count)};
}

}  // namespace quillory
