/*
 * Seals batches of notes and changes the label of a sealed one, each inside a single store write.
 * Checks that need no database run before the write begins, while the lock and key state are
 * tested again inside it. Cleanup after a batch happens once the seal is stored, so its failure is
 * reported separately from a failed seal.
 */
#include "core/vault/vault_batch.h"

#include <set>
#include <utility>

#include "core/attachments/attachment_transactions.h"
#include "core/attachments/picture_write.h"
#include "core/store/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/store/change_log/change_log.h"
#include "core/notes/note_load.h"
#include "core/store/query.h"
#include "core/vault/labels/vault_label.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_seal.h"

namespace quillory {

Result<std::uint32_t> vault_seal_notes(const Store& store, const VaultSession& session,
                                       std::span<const std::string> note_ids) {
  QUILLORY_TRY(vault_require_unlocked(session));
  const std::set<std::string_view> distinct(note_ids.begin(), note_ids.end());
  // The set drops repeats, so ids a, b, a give 2 against 3 and are refused. The views in it point
  // into `note_ids`.
  if (note_ids.empty() || note_ids.size() > kVaultBatchMax || distinct.size() != note_ids.size()) {
    return fail(CoreError::invalid_input("Choose between 1 and 10,000 distinct notes."));
  }
  auto sealed = picture_write(store, [&](Connection& conn, PictureFileWork& files) -> Result<std::uint32_t> {
    for (const std::string& id : note_ids) {
      // Tested again for each note because the session can lock while a long batch runs.
      QUILLORY_TRY(vault_require_unlocked(session));
      auto note = store_note_load(conn, store.device_id(), id);
      if (!note) return fail(std::move(note.error()));
      if (!note->body) return fail(CoreError(ErrorCode::already_vaulted));
      // The suggestion reads the plain text, so it must come before the wipes below.
      const std::string label = vault_label_suggest(note->body->plain_text, note->created_at);
      secret_wipe(note->body->html);
      secret_wipe(note->body->plain_text);
      QUILLORY_TRY(vault_note_into_vault(conn, session, store.device_id(), store.data_dir(), id, label, false, files));
    }
    return static_cast<std::uint32_t>(note_ids.size());
  });
  if (!sealed) return fail(std::move(sealed.error()));
  auto sweep = attachments_sweep_sealed(store);
  // Runs even when the sweep failed, and the results are judged together. On `scrub_failed` the
  // notes are already sealed, so repeating the same batch would answer `already_vaulted`.
  const bool scrubbed = store_optimize_and_checkpoint(store).has_value();
  if (!sweep || sweep->any_in_use || !scrubbed) return fail(CoreError(ErrorCode::scrub_failed));
  return sealed->value;
}

Result<Note> vault_relabel_note(const Store& store, const VaultSession& session, std::string_view note_id,
                                std::string_view label) {
  QUILLORY_TRY(vault_require_unlocked(session));
  QUILLORY_TRY_ASSIGN(auto trimmed, vault_label_check(label));
  return store_write(store, [&](Connection& conn) -> Result<Note> {
    // Called only for its failure; the value is not used.
    QUILLORY_TRY(vault_current_key_id(conn, session));
    QUILLORY_TRY_ASSIGN(auto entry_key,
                        absent_if_no_row(query_row(conn, "SELECT key_id FROM vault_entries WHERE note_id = ?1",
                                                   {note_id}, rows::opt_text0)));
    // Two levels of optional: the outer one is empty when the note has no entry, the inner one
    // when the entry's key id is NULL. A NULL id passes the next check.
    if (!entry_key) return fail(CoreError(ErrorCode::not_vaulted));
    if (*entry_key && *entry_key != vault_session_key_id(session)) {
      return fail(CoreError(ErrorCode::crypto_failure));
    }
    QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
    QUILLORY_TRY_ASSIGN(auto sealed, vault_session_seal_label(session, note_id, trimmed));
    // The readable label and its sealed copy change in one statement, so they cannot drift apart.
    QUILLORY_TRY(execute(conn,
                         "UPDATE vault_entries SET label = ?1, label_nonce = ?2, label_ct = ?3 WHERE note_id = ?4",
                         {trimmed, std::span<const std::uint8_t>(sealed.nonce), sealed.ciphertext, note_id}));
    QUILLORY_TRY(change_log_record_note(conn, store.device_id(), note_id, change_fields::body, stamp,
                                        NoteStamping::modified_and_touched));
    // Loaded in the same transaction, so the returned note already carries the new label.
    return store_note_load(conn, store.device_id(), note_id);
  });
}

}  // namespace quillory
