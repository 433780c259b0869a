/*
 * Applies to the local store a body that arrives sealed, or one that is withdrawn.
 * sync_vault_entry_write replaces the note's vault entry, strips the plain content and sets the
 * body stamp, while sync_body_withdraw strips the plain content and then deletes the note's rows.
 * Both answer whether the note had a plain body here. The steps are separate writes on the
 * caller's connection, so an error midway leaves it to the caller to roll back.
 */
#include "core/sync/cycle/sealed_from_sync.h"

#include <span>
#include <utility>

#include "core/attachments/attachment_files.h"
#include "core/json/json_read.h"
#include "core/store/query.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stream/note_removal.h"
#include "core/vault/vault_entries.h"
#include "core/vault/vault_seal.h"

namespace quillory {

namespace {

// Matches on the encrypted label's bytes, so a different label_ct yields no row and the label is
// not kept.
constexpr std::string_view kKeptLabel = "SELECT label FROM vault_entries WHERE note_id = ?1 AND label_ct = ?2";
constexpr std::string_view kAttachmentRefs = "SELECT attachment_refs FROM bodies WHERE note_id = ?1";
// The label a sealed note shows until this PC opens it and can read its own.
constexpr std::string_view kSealedLabel = "Sealed note";

// Removes the plain body and what hangs on it; its pictures stay on disk
// (they may serve other notes) but are marked as in a sealed note.
Status strip_plain(Connection& conn, const std::filesystem::path& data_dir, std::string_view note_id,
                   std::string_view html) {
  // The references are read while the body row is still there, since stripping needs them.
  QUILLORY_TRY_ASSIGN(auto refs, body_attachment_refs_read(conn, note_id));
  PictureFileWork no_file_work;  // nothing is deleted, so no file step follows
  return vault_strip_plain_content(conn, data_dir, note_id, html, refs, std::span<const std::string>{},
                                   /*delete_unlinked_pictures=*/false, no_file_work);
}

}  // namespace

// A missing row, a null column and text that does not parse all give an empty list; only a failed
// query is an error.
Result<std::vector<std::string>> body_attachment_refs_read(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto stored, absent_if_no_row(query_row(conn, kAttachmentRefs, {note_id},
                                                              [](const Row& r) { return r.lenient_text(0); })));
  if (!stored || !*stored) return std::vector<std::string>{};
  auto refs = json_parse<std::vector<std::string>>(**stored);
  if (!refs) return std::vector<std::string>{};
  return std::move(*refs);
}

Result<bool> sync_vault_entry_write(Connection& conn, const std::filesystem::path& data_dir, std::string_view note_id,
                                    const LocalNoteRow* row, const SealedBody& sealed,
                                    const std::optional<Stamp>& body_stamp) {
  // A label the user gave stays only while the sealed label is the same one.
  QUILLORY_TRY_ASSIGN(
      auto kept, absent_if_no_row(query_row(conn, kKeptLabel, {note_id, std::span<const std::uint8_t>(sealed.label_ct)},
                                            rows::text0)));
  // The kept label has to be read before this, because it is stored in the entry being deleted.
  QUILLORY_TRY(vault_entry_delete(conn, note_id));

  // The body's stamp dates the entry, so arriving later does not make it look newer; the clock
  // serves only when there is no stamp.
  const Timestamp vaulted_at = body_stamp ? body_stamp->hlc : time_now_ms();
  const std::string label = kept.value_or(std::string(kSealedLabel));
  QUILLORY_TRY(vault_entry_insert(conn, VaultEntryWrite{.note_id = note_id,
                                                        .label = label,
                                                        .nonce = sealed.nonce,
                                                        .ciphertext = sealed.ciphertext,
                                                        .vaulted_at = vaulted_at,
                                                        .key_id = sealed.key_id,
                                                        .label_nonce = sealed.label_nonce,
                                                        .label_ct = sealed.label_ct}));

  // The strip runs even without a plain body, then with empty html, so leftover references are
  // still handled. A null row is allowed.
  const bool had_plain = row != nullptr && row->html.has_value();
  QUILLORY_TRY(strip_plain(conn, data_dir, note_id, had_plain ? std::string_view(*row->html) : std::string_view()));
  // Keeps the stamp that came with the body instead of making one here, so the write does not pass
  // for this PC's own edit.
  QUILLORY_TRY(note_set_body_stamp(conn, note_id, body_stamp));
  return had_plain;
}

// Removes the whole note here, not just its body. A null row means there is nothing to do.
Result<bool> sync_body_withdraw(Connection& conn, const std::filesystem::path& data_dir, const LocalNoteRow* row,
                                std::string_view note_id) {
  if (row == nullptr) return false;
  const bool had_plain = row->html.has_value();
  if (had_plain) {
    // Must run before the rows are deleted, as it reads the picture references from the body row.
    QUILLORY_TRY(strip_plain(conn, data_dir, note_id, *row->html));
  }
  QUILLORY_TRY(store_delete_note_rows(conn, note_id));
  return had_plain;
}

}  // namespace quillory
