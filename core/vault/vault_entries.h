// Writing and dropping the Vault entry of one note: the row that holds the
// sealed body and its label once the note's plain body is gone. Sealing here
// and taking in a sealed note from the drives both write it, opening a note
// and taking in a plain body from the drives both drop it.
//
// Bodies: the caller's connection inside the caller's write transaction.
// Database failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// One vault_entries row as written; the views must outlive the call.
struct VaultEntryWrite {
  std::string_view note_id;
  std::string_view label;  // the display text
  std::span<const std::uint8_t> nonce;
  std::span<const std::uint8_t> ciphertext;
  Timestamp vaulted_at{};
  std::optional<std::string_view> key_id;  // none is stored as NULL
  std::span<const std::uint8_t> label_nonce;
  std::span<const std::uint8_t> label_ct;
};

// Inserts the row; a row already there for the note fails (`db`).
[[nodiscard]] Status vault_entry_insert(Connection& conn, const VaultEntryWrite& entry);

// Deletes the note's row, if any.
[[nodiscard]] Status vault_entry_delete(Connection& conn, std::string_view note_id);

}  // namespace quillory
