// Sealing many notes at once and relabelling a sealed note.
//
// A batch is all or nothing: one write transaction seals every note in the
// order given, and any failure (a locked session included) rolls all of them
// back. Pictures the batch leaves unlinked are swept after the commit, then
// the store is scrubbed; a failure of either answers `scrub_failed` with the
// seal done. Blocking-pool work with a shared Store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

inline constexpr std::size_t kVaultBatchMax = 10'000;

// 1 to 10,000 distinct ids, else invalid_input; each note is labelled from
// its own text. Answers the number sealed.
[[nodiscard]] Result<std::uint32_t> vault_seal_notes(const Store& store, const VaultSession& session,
                                                     std::span<const std::string> note_ids);

// A new label for a sealed note under the current key: `not_vaulted`;
// `crypto_failure` for an entry still under a retired key (it waits for the
// re-seal); `vault_locked`.
[[nodiscard]] Result<Note> vault_relabel_note(const Store& store, const VaultSession& session,
                                              std::string_view note_id, std::string_view label);

}  // namespace quillory
