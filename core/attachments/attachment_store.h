// The picture rows and their files: storing picture bytes once per content,
// reading a picture's row, deleting pictures, and the sweeps that collect the
// ones no note uses any more.
//
// Every function here is a body: it runs on the caller's connection inside the
// caller's write transaction (attachment_get also in a plain read). Bodies that
// drop picture rows never touch those pictures' files; they record the file
// steps in the PictureFileWork they are given, which the entry runs after
// COMMIT (picture_write.h). Storing writes its file before its row: a rollback
// then leaves a file without a row, which the reconcile sets aside a day later.
//
// A link (note N, picture H) of note_attachments is live when N has no body
// with valid JSON references (a sealed note has no body) or N's body lists H.
// A picture is kept while one of its links is live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// A row of table attachments.
struct Attachment {
  std::string hash;        // 64 lower-case hex digits, the SHA-256 of the bytes
  std::string mime;        // "image/png", "image/jpeg", "image/gif" or "image/webp"
  std::int64_t bytes = 0;  // the file's size, 1 to kAttachmentMaxBytes
  Timestamp created_at{};

  bool operator==(const Attachment&) const = default;
};

// The picture's row, or none.
[[nodiscard]] Result<std::optional<Attachment>> attachment_get(Connection& conn, std::string_view hash);

// Stores the bytes under their hash and answers the row; the existing row,
// unchanged, when the same bytes were stored before (its file is written again
// only when it is missing). Refused before anything is written: no bytes
// (`invalid_input` "attachment is empty"), more than kAttachmentMaxBytes
// ("attachment is over 26214400 bytes"), not PNG, JPEG, GIF or WebP ("attachment
// is not a PNG, JPEG, GIF or WebP"). Each file it writes is appended to
// `written`. A `.trash` copy of the picture is removed.
[[nodiscard]] Result<Attachment> attachment_store_bytes(Connection& conn, const std::filesystem::path& data_dir,
                                                        std::span<const std::uint8_t> bytes, Timestamp created_at,
                                                        std::vector<std::filesystem::path>& written);

// Flags the picture as held inside a sealed note's ciphertext.
[[nodiscard]] Status attachment_mark_in_sealed_note(Connection& conn, std::string_view hash);

// Deletes the picture's links and row; its file and `.trash` copy are queued
// for removal after COMMIT. `attachment_in_use` when either file cannot be
// removed, before anything changes.
[[nodiscard]] Status attachment_delete(Connection& conn, const std::filesystem::path& attachments_dir,
                                       std::string_view hash, PictureFileWork& after_commit);

// Deletes each listed picture that no live link keeps, in order; how many were
// deleted. The first error (`attachment_in_use` included) stops and is answered.
[[nodiscard]] Result<std::uint32_t> attachment_in_use_or_delete(Connection& conn,
                                                                const std::filesystem::path& attachments_dir,
                                                                std::span<const std::string> hashes,
                                                                PictureFileWork& after_commit);

// Deletes every picture flagged in_sealed_note that no live link keeps; how
// many were deleted. One whose file is in use is skipped (tried next time).
[[nodiscard]] Result<std::uint32_t> attachments_drop_sealed_unkept(Connection& conn,
                                                                   const std::filesystem::path& attachments_dir,
                                                                   PictureFileWork& after_commit);

struct AttachmentSweep {
  std::uint32_t links_removed = 0;
  std::vector<std::string> deleted;  // hashes whose rows went; files left for the GC
};

// Removes links that bodies no longer hold, drops the unkept sealed pictures,
// then deletes the rows of unflagged, unlinked pictures made more than a day
// before `now` (in batches of at most 250).
[[nodiscard]] Result<AttachmentSweep> attachments_sweep_orphans(Connection& conn,
                                                               const std::filesystem::path& attachments_dir,
                                                               Timestamp now, PictureFileWork& after_commit);

// When sync was waiting for this picture, links it to every note whose body
// refers to it and stops waiting.
[[nodiscard]] Status sync_blob_arrived(Connection& conn, std::string_view hash);

}  // namespace quillory
