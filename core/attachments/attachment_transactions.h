// The store-level picture operations: each takes the Store, runs the picture
// bodies of attachment_store.h in a transaction of its own and, where rows of
// pictures are dropped, removes or sets aside their files only after COMMIT
// (picture_write.h).
//
// Thread safety: as store_read / store_write; any thread of the blocking pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/attachments/attachment_store.h"
#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// Stores picture bytes in one write transaction, created now; the stored row
// (the earlier one when the bytes were stored before).
[[nodiscard]] Result<Attachment> store_write_attachment_add(const Store& store, std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<Attachment> attachment_add_accessor(const Store& store, std::span<const std::uint8_t> bytes);

// The picture's row when it may be shown: some note's body lists it and links
// to it, or it never belonged to a sealed note and no note links to it.
// Otherwise `not_found`. A read, no transaction.
[[nodiscard]] Result<Attachment> store_read_attachment_visible(const Store& store, std::string_view hash);

struct ResolvedAttachment {
  Attachment attachment;
  std::filesystem::path file;
};

// A visible picture with its file. `invalid_input` "not an attachment hash"
// unless the text is 64 lower-case hex digits; `not_found` for an unknown,
// invisible or fileless picture.
[[nodiscard]] Result<ResolvedAttachment> attachment_resolve(const Store& store, std::string_view hash_text);

// attachments_reconcile_files in a write transaction of its own.
[[nodiscard]] Status store_write_attachments_reconcile(const Store& store,
                                                       const std::filesystem::path& attachments_dir);

// attachments_sweep_orphans at the current time in a write transaction of its
// own; the files of sealed pictures it drops are removed after COMMIT.
[[nodiscard]] Result<AttachmentSweep> store_write_attachments_sweep_orphans(
    const Store& store, const std::filesystem::path& attachments_dir);

// Sets aside into `.trash` the file of each listed picture that has no row
// (again); how many files moved. The check runs inside the transaction and the
// moves right after its COMMIT, under the same lock, so a picture stored again
// meanwhile keeps its file.
[[nodiscard]] Result<std::uint32_t> store_write_attachments_trash_deleted(const Store& store,
                                                                          const std::filesystem::path& attachments_dir,
                                                                          std::span<const std::string> hashes);

// attachments_drop_sealed_unkept in a write transaction of its own.
[[nodiscard]] Result<std::uint32_t> store_drop_sealed_pictures(const Store& store,
                                                                     const std::filesystem::path& attachments_dir);
// The same over the store's own `attachments` folder.
[[nodiscard]] Result<std::uint32_t> store_drop_sealed_pictures(const Store& store);

struct SealedPictureSweep {
  std::uint32_t deleted = 0;
  bool any_in_use = false;  // a picture no note keeps could not be removed yet
};

// Deletes, in one write transaction, every picture flagged in_sealed_note that
// no live link keeps; one whose file is in use is skipped and reported.
[[nodiscard]] Result<SealedPictureSweep> attachments_sweep_sealed(const Store& store);

struct AttachmentGcCounts {
  std::uint32_t links_removed = 0;
  std::uint32_t moved_to_trash = 0;
  std::uint32_t purged_from_trash = 0;
};

// Reconcile, sweep, set the swept pictures' files aside and purge `.trash` of
// files set aside more than 30 days ago; the first failing step ends the run.
[[nodiscard]] Result<AttachmentGcCounts> attachments_gc(const Store& store);

}  // namespace quillory
