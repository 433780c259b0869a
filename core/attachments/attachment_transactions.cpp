// Store-level picture operations over the picture bodies.
#include "core/attachments/attachment_transactions.h"

#include <sys/stat.h>

#include <chrono>
#include <variant>

#include "core/attachments/attachment_reconcile.h"
#include "core/attachments/picture_type.h"
#include "core/attachments/picture_write.h"
#include "core/store/query.h"

namespace quillory {

namespace fs = std::filesystem;

namespace {

// Wraps the picture bodies so that each call opens its own read or write on the Store. Calls that
// drop rows go through picture_write: the body changes rows and notes file work in a
// PictureFileWork, and the files are touched only after COMMIT, so a rolled-back body leaves them
// where they were. attachments_gc chains several of these calls, handing the hashes the sweep
// deleted to the step that moves files to trash. Lookups for display go through one visibility
// query before a file path is given out.
constexpr std::string_view kVisibleSql =
    "SELECT EXISTS(SELECT 1 FROM note_attachments na WHERE na.hash = ?1 AND "
    "EXISTS(SELECT 1 FROM bodies b, json_each(CASE WHEN json_valid(b.attachment_refs) THEN b.attachment_refs "
    "ELSE '[]' END) je WHERE b.note_id = na.note_id AND je.value = na.hash)"
    ") OR (in_sealed_note = 0 AND NOT EXISTS(SELECT 1 FROM note_attachments WHERE hash = ?1)) "
    "FROM attachments WHERE hash = ?1";

// Files set aside stay this long before the purge takes them.
constexpr std::chrono::seconds kTrashKeep{2'592'000};

}  // namespace

Result<Attachment> store_write_attachment_add(const Store& store, std::span<const std::uint8_t> bytes) {
  const Timestamp now = time_now_ms();
  return store_write(store, [&](Connection& c) -> Result<Attachment> {
    // Nothing to undo with these: a file whose row never committed is the
    // reconcile's to set aside.
    std::vector<fs::path> written;
    // The body fills the list of files it wrote, and it is dropped here on success and failure
    // alike.
    return attachment_store_bytes(c, store.data_dir(), bytes, now, written);
  });
}

Result<Attachment> attachment_add_accessor(const Store& store, std::span<const std::uint8_t> bytes) {
  return store_write_attachment_add(store, bytes);
}

Result<Attachment> store_read_attachment_visible(const Store& store, std::string_view hash) {
  return store_read(store, [&](Connection& c) -> Result<Attachment> {
    QUILLORY_TRY_ASSIGN(auto row, attachment_get(c, hash));
    if (!row) return fail(CoreError::not_found());
    // A link alone is not enough: the note's body must also list the hash. With a link but no
    // listing, both halves of the OR are false and the picture stays hidden. The json_valid CASE
    // swaps malformed refs for an empty array, because json_each would otherwise fail the whole
    // query.
    QUILLORY_TRY_ASSIGN(auto visible, query_row(c, kVisibleSql, {hash}, rows::bool0));
    if (!visible) return fail(CoreError::not_found());
    return std::move(*row);
  });
}

Result<ResolvedAttachment> attachment_resolve(const Store& store, std::string_view hash_text) {
  // Checked before any query or path building, so malformed text gets invalid_input rather than
  // not_found.
  if (!attachment_hash_valid(hash_text)) return fail(CoreError::invalid_input("not an attachment hash"));
  QUILLORY_TRY_ASSIGN(auto row, store_read_attachment_visible(store, hash_text));
  QUILLORY_TRY_ASSIGN(auto file, attachment_file_path(attachments_dir_of(store.data_dir()), hash_text));
  struct stat st {};
  // Any stat failure, not just a missing file, is answered as not_found.
  if (::stat(file.c_str(), &st) != 0) return fail(CoreError::not_found());
  return ResolvedAttachment{std::move(row), std::move(file)};
}

Status store_write_attachments_reconcile(const Store& store, const fs::path& attachments_dir) {
  return store_write(store, [&](Connection& c) { return attachments_reconcile_files(c, attachments_dir); });
}

Result<AttachmentSweep> store_write_attachments_sweep_orphans(const Store& store, const fs::path& attachments_dir) {
  const Timestamp now = time_now_ms();
  auto r = picture_write(store, [&](Connection& c, PictureFileWork& files) {
    // The sweep's `deleted` list is what attachments_gc later passes to the trash step; those
    // files are still in place when this returns.
    return attachments_sweep_orphans(c, attachments_dir, now, files);
  });
  if (!r) return fail(std::move(r.error()));
  return std::move(r->value);
}

Result<std::uint32_t> store_write_attachments_trash_deleted(const Store& store, const fs::path& attachments_dir,
                                                            std::span<const std::string> hashes) {
  auto r = picture_write(store, [&](Connection& c, PictureFileWork& files) -> Result<std::monostate> {
    for (const auto& hash : hashes) {
      QUILLORY_TRY_ASSIGN(
          auto again, query_row(c, "SELECT EXISTS(SELECT 1 FROM attachments WHERE hash = ?1)", {hash}, rows::bool0));
      // The hash was stored again after its row was dropped, so the file belongs to a live row and
      // must stay.
      if (again) continue;
      auto file = attachment_file_path(attachments_dir, hash);
      if (!file) continue;  // no picture hash, so no file of ours to move
      // Only queued here; the move follows the COMMIT. The count returned below is therefore
      // files.trashed, not the length of this list.
      files.trash.push_back({attachments_dir, std::move(*file), hash});
    }
    return std::monostate{};
  });
  if (!r) return fail(std::move(r.error()));
  return r->files.trashed;
}

Result<std::uint32_t> store_drop_sealed_pictures(const Store& store, const fs::path& attachments_dir) {
  auto r = picture_write(store, [&](Connection& c, PictureFileWork& files) {
    return attachments_drop_sealed_unkept(c, attachments_dir, files);
  });
  if (!r) return fail(std::move(r.error()));
  return r->value;
}

Result<std::uint32_t> store_drop_sealed_pictures(const Store& store) {
  return store_drop_sealed_pictures(store, attachments_dir_of(store.data_dir()));
}

Result<SealedPictureSweep> attachments_sweep_sealed(const Store& store) {
  const fs::path dir = attachments_dir_of(store.data_dir());
  auto r = picture_write(store, [&](Connection& c, PictureFileWork& files) -> Result<SealedPictureSweep> {
    QUILLORY_TRY_ASSIGN(auto hashes,
                        query_rows(c, "SELECT hash FROM attachments WHERE in_sealed_note = 1", {}, rows::text0));
    SealedPictureSweep out;
    for (const auto& hash : hashes) {
      // Each hash is passed alone, so an attachment_in_use answer concerns one picture and the
      // loop can go on. With hashes A, B and C and only B in use, deleted counts A and C and
      // any_in_use is set.
      auto n = attachment_in_use_or_delete(c, dir, std::span<const std::string>(&hash, 1), files);
      if (n) {
        out.deleted += *n;
      } else if (n.error().code() == ErrorCode::attachment_in_use) {
        out.any_in_use = true;
      } else {
        // Any other error fails the body, which also undoes the deletions made earlier in this
        // loop.
        return fail(std::move(n.error()));
      }
    }
    return out;
  });
  if (!r) return fail(std::move(r.error()));
  return r->value;
}

Result<AttachmentGcCounts> attachments_gc(const Store& store) {
  const fs::path dir = attachments_dir_of(store.data_dir());
  AttachmentGcCounts counts;
  // Each step commits by itself, so when a later one fails the earlier ones stay done although no
  // counts are returned.
  QUILLORY_TRY(store_write_attachments_reconcile(store, dir));
  QUILLORY_TRY_ASSIGN(auto swept, store_write_attachments_sweep_orphans(store, dir));
  counts.links_removed = swept.links_removed;
  // Must follow the sweep: only hashes whose rows are gone have their files moved.
  QUILLORY_TRY_ASSIGN(counts.moved_to_trash, store_write_attachments_trash_deleted(store, dir, swept.deleted));
  counts.purged_from_trash = attachments_purge_trash(dir, time_now_ms() - kTrashKeep);
  return counts;
}

}  // namespace quillory
