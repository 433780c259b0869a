// Picture rows: storing, reading, deleting and sweeping.
#include "core/attachments/attachment_store.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/attachments/picture_type.h"
#include "core/store/notes/note_attachment_links.h"
#include "core/store/query.h"
#include "core/store/sql_lists.h"
#include "core/store/row.h"
#include "core/store/sync_tables/sync_expected_rows.h"

namespace quillory {

namespace fs = std::filesystem;

namespace {

// Expects the enclosing query to name note_attachments `na`. The first arm keeps the link when no
// body has readable references; a null list counts as unreadable too, as json_valid then gives
// null. The CASE in the second arm feeds json_each an empty array in place of malformed text,
// which would otherwise make the whole statement fail.
constexpr std::string_view kLiveLink =
    "(NOT EXISTS(SELECT 1 FROM bodies b WHERE b.note_id = na.note_id AND json_valid(b.attachment_refs))"
    " OR "
    "EXISTS(SELECT 1 FROM bodies b, json_each(CASE WHEN json_valid(b.attachment_refs) THEN b.attachment_refs "
    "ELSE '[]' END) je WHERE b.note_id = na.note_id AND je.value = na.hash))";

// Rows are deleted with at most this many bound hashes per statement.
constexpr std::size_t kDeleteBatch = 250;

// The text is built on the first call and shared afterwards. A picture without links answers
// false, the same as one whose links are all stale.
const std::string& kept_sql() {
  static const std::string sql =
      "SELECT EXISTS(SELECT 1 FROM note_attachments na WHERE na.hash = ?1 AND " + std::string(kLiveLink) + ")";
  return sql;
}

// Finds flagged pictures with no link at all as well as those with only stale links, whatever
// their age: there is no one-day grace here.
const std::string& sealed_unkept_sql() {
  static const std::string sql =
      "SELECT hash FROM attachments a WHERE in_sealed_note = 1 AND NOT EXISTS(SELECT 1 FROM note_attachments na "
      "WHERE na.hash = a.hash AND " +
      std::string(kLiveLink) + ")";
  return sql;
}

// Reads by position, so the SELECT that feeds it must list hash, mime, bytes and created_at in
// this order.
SqlResult<Attachment> attachment_from_row(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto hash, r.text(0));
  QUILLORY_TRY_ASSIGN(auto mime, r.text(1));
  QUILLORY_TRY_ASSIGN(auto bytes, r.i64(2));
  QUILLORY_TRY_ASSIGN(auto created, r.stamp(3));
  return Attachment{std::move(hash), std::move(mime), bytes, created};
}

// "Metadata cannot be read" counts as missing: the file is then written again.
bool file_present(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

CoreError in_use() { return CoreError(ErrorCode::attachment_in_use); }

Result<bool> picture_kept(Connection& conn, std::string_view hash) {
  return core_result(query_row(conn, kept_sql(), {hash}, rows::bool0));
}

// Removes rows only. Links are not touched, so callers must pass hashes that have none left.
Status delete_rows_batch(Connection& conn, std::span<const std::string> hashes) {
  QUILLORY_TRY(
      execute(conn, "DELETE FROM attachments WHERE hash IN (" + sql_placeholders(hashes.size()) + ")", Params(hashes)));
  return {};
}

}  // namespace

// A missing row is an empty optional and not an error; attachment_store_bytes tells a first store
// from a repeat by it.
Result<std::optional<Attachment>> attachment_get(Connection& conn, std::string_view hash) {
  return absent_if_no_row(
      query_row(conn, "SELECT hash, mime, bytes, created_at FROM attachments WHERE hash = ?1", {hash},
                attachment_from_row));
}

// Checks the bytes, derives the path from their hash, then either answers the existing row or
// writes the file and inserts a new one. The type comes from the bytes themselves, not from the
// caller.
Result<Attachment> attachment_store_bytes(Connection& conn, const fs::path& data_dir,
                                          std::span<const std::uint8_t> bytes, Timestamp created_at,
                                          std::vector<fs::path>& written) {
  if (bytes.empty()) return fail(CoreError::invalid_input("attachment is empty"));
  // Tested before the type and the hash are worked out, so oversized input costs no hashing.
  // Exactly kAttachmentMaxBytes is accepted.
  if (bytes.size() > kAttachmentMaxBytes) {
    return fail(CoreError::invalid_input("attachment is over " + std::to_string(kAttachmentMaxBytes) + " bytes"));
  }
  auto mime = image_mime_sniff(bytes);
  if (!mime) return fail(CoreError::invalid_input("attachment is not a PNG, JPEG, GIF or WebP"));

  const std::string hash = sha256_hex(bytes);
  const fs::path dir = attachments_dir_of(data_dir);
  QUILLORY_TRY_ASSIGN(auto path, attachment_file_path(dir, hash));

  QUILLORY_TRY_ASSIGN(auto existing, attachment_get(conn, hash));
  if (existing) {
    // A row does not prove that its file is still there. Rewriting a missing one repairs the
    // picture, and `written` gains an entry only in that case.
    if (!file_present(path)) {
      QUILLORY_TRY(attachment_write_file(dir, hash, bytes));
      written.push_back(path);
    }
    (void)attachment_forget_trash_copy(dir, hash);
    // The row keeps its first creation time; the `created_at` passed in is not applied to a
    // repeat.
    return std::move(*existing);
  }

  QUILLORY_TRY(attachment_write_file(dir, hash, bytes));
  written.push_back(path);
  (void)attachment_forget_trash_copy(dir, hash);
  Attachment row{hash, std::string(*mime), static_cast<std::int64_t>(bytes.size()), created_at};
  QUILLORY_TRY(execute(conn, "INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, ?2, ?3, ?4)",
                       {row.hash, row.mime, row.bytes, time_format_stamp(row.created_at)}));
  // Reached only when a row was inserted; storing known bytes again returns earlier. It comes
  // after the insert so that the links it makes refer to a picture that has a row.
  QUILLORY_TRY(sync_blob_arrived(conn, hash));
  return row;
}

Status attachment_mark_in_sealed_note(Connection& conn, std::string_view hash) {
  return exec(conn, "UPDATE attachments SET in_sealed_note = 1 WHERE hash = ?1", {hash});
}

Status attachment_delete(Connection& conn, const fs::path& attachments_dir, std::string_view hash,
                         PictureFileWork& after_commit) {
  // A row whose hash is not a picture hash can name no file; its rows still go.
  auto file = attachment_file_path(attachments_dir, hash);
  std::optional<fs::path> trash_copy;
  if (file) {
    trash_copy = attachments_dir / ".trash" / std::string(hash);
    // Checked before any row changes, so a picture that cannot be removed stays
    // whole: file, `.trash` copy and rows.
    if (file_removal_blocked(*file) || file_removal_blocked(*trash_copy)) return fail(in_use());
  }
  // Links go together with the row, or note_attachments would go on naming a picture that no
  // longer exists.
  QUILLORY_TRY(note_attachments_unlink_picture(conn, hash));
  QUILLORY_TRY(execute(conn, "DELETE FROM attachments WHERE hash = ?1", {hash}));
  // Queued only once both deletes have succeeded, so an error above adds no removal for this
  // picture.
  if (file) {
    after_commit.remove.push_back(std::move(*file));
    after_commit.remove.push_back(std::move(*trash_copy));
  }
  return {};
}

// On an error, pictures earlier in the list are already deleted in the transaction and queued in
// `after_commit`, so the caller has to roll back and drop the queue to undo them.
Result<std::uint32_t> attachment_in_use_or_delete(Connection& conn, const fs::path& attachments_dir,
                                                  std::span<const std::string> hashes,
                                                  PictureFileWork& after_commit) {
  std::uint32_t deleted = 0;
  for (const auto& hash : hashes) {
    // Asked for each picture just before its turn, so a repeated or unknown hash is not kept
    // either and counts as another deletion.
    QUILLORY_TRY_ASSIGN(auto kept, picture_kept(conn, hash));
    if (kept) continue;
    QUILLORY_TRY(attachment_delete(conn, attachments_dir, hash, after_commit));
    ++deleted;
  }
  return deleted;
}

Result<std::uint32_t> attachments_drop_sealed_unkept(Connection& conn, const fs::path& attachments_dir,
                                                     PictureFileWork& after_commit) {
  QUILLORY_TRY_ASSIGN(auto hashes, query_rows(conn, sealed_unkept_sql(), {}, rows::text0));
  std::uint32_t deleted = 0;
  for (const auto& hash : hashes) {
    auto d = attachment_delete(conn, attachments_dir, hash, after_commit);
    if (d) {
      ++deleted;
    } else if (d.error().code() != ErrorCode::attachment_in_use) {
      return fail(std::move(d.error()));
    }
  }
  return deleted;
}

Result<AttachmentSweep> attachments_sweep_orphans(Connection& conn, const fs::path& attachments_dir, Timestamp now,
                                                  PictureFileWork& after_commit) {
  AttachmentSweep out;
  // Must come first: a picture whose last stale link goes here is unlinked by the time of the
  // query below and can be collected in the same sweep.
  QUILLORY_TRY_ASSIGN(auto unlinked, note_attachments_unlink_unreferenced(conn));
  out.links_removed = static_cast<std::uint32_t>(unlinked);

  // The count is not used, and these hashes stay out of `deleted`: their files are already queued
  // for removal and must not pass through the trash.
  QUILLORY_TRY(attachments_drop_sealed_unkept(conn, attachments_dir, after_commit));

  // The comparison is between texts, so it depends on formatted stamps sorting in time order. A
  // picture exactly one day old is kept, as the test is strictly less.
  const std::string cutoff = time_format_stamp(now - std::chrono::seconds(86'400));
  QUILLORY_TRY_ASSIGN(auto old,
                      query_rows(conn,
                                 "SELECT hash FROM attachments WHERE created_at < ?1 AND in_sealed_note = 0 AND "
                                 "hash NOT IN (SELECT hash FROM note_attachments)",
                                 {cutoff}, rows::text0));
  // A view into `old`, which therefore may be moved into the result only after the loop. 600
  // hashes would go as 250, 250 and 100.
  std::span<const std::string> rest(old);
  while (!rest.empty()) {
    const std::size_t n = std::min(rest.size(), kDeleteBatch);
    QUILLORY_TRY(delete_rows_batch(conn, rest.first(n)));
    rest = rest.subspan(n);
  }
  out.deleted = std::move(old);
  return out;
}

Status sync_blob_arrived(Connection& conn, std::string_view hash) {
  QUILLORY_TRY_ASSIGN(const bool expected,
                      query_row(conn, "SELECT EXISTS(SELECT 1 FROM sync_expected WHERE sha256 = ?1)", {hash}, rows::bool0));
  // Most of the work is skipped for a picture that sync did not ask for; no note bodies are
  // searched.
  if (!expected) return {};
  QUILLORY_TRY(note_attachments_link_referring_bodies(conn, hash));
  // The wait ends only after the links are made, so an error while linking leaves the expectation
  // in place.
  return sync_expected_row_delete(conn, hash);
}

}  // namespace quillory
