/*
 * Runs one INSERT and one DELETE on vault_entries over the caller's connection. Values are bound
 * by position, so the insert's parameter list must keep the order of the columns named in its SQL.
 */
#include "core/vault/vault_entries.h"

#include "core/store/query.h"

namespace quillory {

Status vault_entry_insert(Connection& conn, const VaultEntryWrite& entry) {
  return exec(conn,
              "INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at, key_id, label_nonce, label_ct) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
              {entry.note_id, entry.label, entry.nonce, entry.ciphertext, entry.vaulted_at, entry.key_id,
               entry.label_nonce, entry.label_ct});
}

Status vault_entry_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM vault_entries WHERE note_id = ?1", {note_id});
}

}  // namespace quillory
