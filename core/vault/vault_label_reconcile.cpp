/*
 * Compares the plain label of each vault entry with its sealed one and repairs whichever is
 * behind. A pass has three stages: rows are copied out in a read transaction, labels are opened or
 * sealed on those copies, and the two resulting lists go to one write transaction. Rows may change
 * between the stages, so each UPDATE repeats in its WHERE clause the values its plan was based on.
 * A planned update that matches nothing is passed over without an error.
 */
#include "core/vault/vault_label_reconcile.h"

#include <utility>

#include "core/store/clock.h"
#include "core/store/change_log/change_log.h"
#include "core/store/query.h"
#include "core/sync/sync_vault_setting.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label.h"
#include "core/vault/vault_keys.h"

namespace quillory {

Result<std::vector<VaultLabelRow>> vault_labels_read(Connection& conn, const VaultSession& session) {
  QUILLORY_TRY_ASSIGN(auto ctx, vault_key_context(conn, session));
  std::vector<VaultLabelRow> out;
  // An entry with a NULL key_id satisfies neither comparison, so it is not returned; nor is one
  // whose id is neither current nor in vault_keys.
  auto done = query_each(conn,
                         "SELECT note_id, label, label_nonce, label_ct, key_id FROM vault_entries "
                         "WHERE key_id = ?1 OR key_id IN (SELECT key_id FROM vault_keys)",
                         {ctx.current_key_id}, [&](const Row& row) -> SqlStatus {
                           VaultLabelRow r;
                           QUILLORY_TRY_ASSIGN(r.note_id, row.text(0));
                           QUILLORY_TRY_ASSIGN(r.label, row.text(1));
                           QUILLORY_TRY_ASSIGN(r.label_nonce, row.opt_bytes(2));
                           QUILLORY_TRY_ASSIGN(r.label_ct, row.opt_bytes(3));
                           QUILLORY_TRY_ASSIGN(auto key, row.opt_text(4));
                           // The ref carries what a retired key needs to be opened, so the row can
                           // be decrypted later without the connection.
                           r.key = vault_key_ref(ctx, key);
                           out.push_back(std::move(r));
                           return {};
                         });
  if (!done) return fail(core_error_from_sqlite(std::move(done.error())));
  return out;
}

Result<VaultLabelsReconciled> vault_labels_store(const Store& store, std::string_view current_key_id,
                                                 const std::vector<VaultLabelUpgrade>& upgrades,
                                                 const std::vector<VaultLabelRestore>& restores) {
  return store_write(store, [&](Connection& conn) -> Result<VaultLabelsReconciled> {
    VaultLabelsReconciled out;
    QUILLORY_TRY_ASSIGN(auto sync_on, sync_vault_enabled(conn));
    for (const VaultLabelUpgrade& u : upgrades) {
      // The sealed text was made from exactly this label, so the row must still hold it. Without
      // that test, a relabel made meanwhile would end up beside a ciphertext of the old label.
      QUILLORY_TRY_ASSIGN(
          auto changed, execute(conn,
                                "UPDATE vault_entries SET label_nonce = ?1, label_ct = ?2 WHERE note_id = ?3 "
                                "AND label = ?4 AND key_id = ?5 AND label_ct IS NULL",
                                {std::span<const std::uint8_t>(u.sealed.nonce), u.sealed.ciphertext, u.note_id, u.label,
                                 current_key_id}));
      if (changed == 0) continue;
      // Set before the sync checks: the row changed locally even when nothing is queued for the
      // drives.
      out.rows_changed = true;
      if (!sync_on) continue;
      QUILLORY_TRY_ASSIGN(auto syncs, sync_sealed_note_syncs(conn, u.note_id));
      if (!syncs) continue;
      // The sealed label has to reach the drives with the rest of the note.
      QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
      QUILLORY_TRY(change_log_record_note(conn, store.device_id(), u.note_id, change_fields::all, stamp,
                                          NoteStamping::modified_only));
      out.change_log_written = true;
    }
    for (const VaultLabelRestore& r : restores) {
      // The ciphertext identifies the version the label was opened from; if it was replaced since,
      // this older text must not be written. Restores touch only the plain column and record
      // nothing in the change log.
      QUILLORY_TRY_ASSIGN(auto changed,
                          execute(conn, "UPDATE vault_entries SET label = ?1 WHERE note_id = ?2 AND label_ct = ?3",
                                  {r.label, r.note_id, r.label_ct}));
      if (changed > 0) out.rows_changed = true;
    }
    return out;
  });
}

Result<VaultLabelsReconciled> vault_labels_reconcile(const Store& store, const VaultSession& session) {
  QUILLORY_TRY(vault_require_unlocked(session));
  QUILLORY_TRY_ASSIGN(auto rows, store_read(store, [&](Connection& conn) { return vault_labels_read(conn, session); }));

  std::vector<VaultLabelUpgrade> upgrades;
  std::vector<VaultLabelRestore> restores;
  for (const VaultLabelRow& row : rows) {
    // A nonce without a ciphertext, or the reverse, cannot be opened and falls through to the
    // upgrade path. There a row with only a ciphertext is still left alone, because the UPDATE
    // demands label_ct IS NULL.
    if (row.label_nonce && row.label_ct) {
      auto opened = vault_session_open(session, row.key, vault_label_associated_data(row.note_id), *row.label_nonce, *row.label_ct);
      if (!opened) {
        // A locked session would fail every later row too, so the pass ends before anything is
        // written. Other failures concern this row alone.
        if (opened.error().code() == ErrorCode::vault_locked) return fail(std::move(opened.error()));
        continue;
      }
      if (!text_utf8_valid(opened->view())) continue;
      auto sealed_label = vault_label_check(opened->view());
      if (!sealed_label) continue;
      // Equal labels need no write. If the row says "Bank" and the sealed text says "Bank PIN", a
      // restore to "Bank PIN" is planned.
      if (*sealed_label != row.label) restores.push_back({row.note_id, std::move(*sealed_label), *row.label_ct});
      continue;
    }
    if (row.key.kind != VaultKeyRef::Kind::current) continue;  // waits for the re-seal
    QUILLORY_TRY_ASSIGN(auto sealed, vault_session_seal_label(session, row.note_id, row.label));
    upgrades.push_back({row.note_id, row.label, std::move(sealed)});
  }
  // With nothing planned, no write transaction is opened.
  if (upgrades.empty() && restores.empty()) return VaultLabelsReconciled{};
  const auto& key_id = vault_session_key_id(session);
  return vault_labels_store(store, key_id ? *key_id : std::string(), upgrades, restores);
}

}  // namespace quillory
