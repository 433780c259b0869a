// Sealing one note into the Vault inside the caller's write transaction, and
// the removal of everything derived from its plain body.
//
// After a seal the note's body exists only as ciphertext in `vault_entries`
// (pictures inlined as data URLs), its label as display text plus a sealed
// copy; the body row, Claude suggestions, picture links of pictures now inside
// the ciphertext, cached link titles, kind and hints go, and sync is told to
// take the note's plain files and pictures off the drives.
//
// Bodies only: each runs on the caller's connection inside the caller's
// transaction, so a failure anywhere leaves nothing once it rolls back.
// Picture files are queued on `after_commit` (see picture_write.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/attachments/attachment_files.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/note_record.h"
#include "core/vault/vault_session.h"

namespace quillory {

// A sealed body copied to the drives travels as Base64 inside a file that may
// not pass this many bytes.
inline constexpr std::uint64_t kSealedBodyBase64Max = 268'369'920;

// Seals the note's body and label with the session's key and strips its plain
// content. `vault_locked` unless the session is unlocked and holds the Vault's
// current key; `invalid_input` for a bad label; `not_found`; `already_vaulted`;
// `internal` for a note without a body row; `attachment_in_use`,
// `picture_on_another_pc`, `too_big_to_sync_sealed`. Answers the sealed note.
[[nodiscard]] Result<Note> vault_note_into_vault(Connection& conn, const VaultSession& session,
                                                 std::string_view device_id, const std::filesystem::path& data_dir,
                                                 std::string_view note_id, std::string_view label,
                                                 bool delete_unlinked_pictures, PictureFileWork& after_commit);

// Removes the plain content of a note whose body is now sealed (or gone):
// its body row, Claude suggestions, the links of pictures that are not
// `missing`, flags the `inlined` pictures as in a sealed note (and deletes
// those nothing links any more when asked), forgets the link titles of
// `old_html`, counts every picture for removal from the drives, sets kind
// secret with empty hints and marks the note's plain drive files gone. Marks
// a page rewrite pending, so the next scrub (a lock's at the latest) leaves
// none of the plain text in free space.
[[nodiscard]] Status vault_strip_plain_content(Connection& conn, const std::filesystem::path& data_dir,
                                               std::string_view note_id, std::string_view old_html,
                                               std::span<const std::string> inlined,
                                               std::span<const std::string> missing,
                                               bool delete_unlinked_pictures, PictureFileWork& after_commit);

// Deletes the cached titles of every link target and every URL in the text
// of `old_html`, whichever note cached them; answers the rows deleted.
[[nodiscard]] Result<std::uint64_t> vault_link_titles_forget(Connection& conn, std::string_view old_html);

}  // namespace quillory
