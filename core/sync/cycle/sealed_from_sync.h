// Bringing a sealed or withdrawn body from another PC into the store: a sealed
// body becomes the note's Vault entry (stored as it came: neither opened nor
// checked, the Vault's keys untouched) and the plain content goes; a withdrawn
// body removes the note. Either way the pictures the plain body used are
// marked as belonging to a sealed note and taken off the drives.
//
// Bodies inside the caller's write transaction; they open none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"
#include "core/time/time.h"

namespace quillory {

// Stores `sealed` as the note's Vault entry, keeping the entry's plain label
// while the label ciphertext is unchanged ("Sealed note" otherwise), and
// strips the note's plain content. `row` is the note's row as read before, or
// null. True when that row carried a plain html body.
[[nodiscard]] Result<bool> sync_vault_entry_write(Connection& conn, const std::filesystem::path& data_dir,
                                                  std::string_view note_id, const LocalNoteRow* row,
                                                  const SealedBody& sealed, const std::optional<Stamp>& body_stamp);

// Removes the note (its row and change-log rows) after stripping its plain
// content. Without a row (null) nothing is done. True when the row carried a
// plain html body.
[[nodiscard]] Result<bool> sync_body_withdraw(Connection& conn, const std::filesystem::path& data_dir,
                                              const LocalNoteRow* row, std::string_view note_id);

// The picture hashes the note's stored body refers to; empty without a body
// row or when the stored list does not read as a list of texts.
[[nodiscard]] Result<std::vector<std::string>> body_attachment_refs_read(Connection& conn, std::string_view note_id);

}  // namespace quillory
