/*
 * Turns a plain note into a sealed one on the caller's connection. Everything that can refuse the
 * seal for the note's state or size is tested first; then body and label are encrypted, the entry
 * is inserted, the plain rows and what was derived from them are stripped, and the change is
 * logged for sync. The old html is held in memory throughout, because the strip deletes its row
 * and still needs the text to find cached link titles. Pictures travel as two lists, inlined and
 * missing, which the strip treats differently.
 */
#include "core/vault/vault_seal.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/attachments/attachment_store.h"
#include "core/attachments/attachment_sealed_flags.h"
#include "core/attachments/picture_inline.h"
#include "core/body/plain_text.h"
#include "core/store/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/hints/hints.h"
#include "core/hints/hints_json.h"
#include "core/detection/link_finder.h"
#include "core/link_titles/link_meta_forget.h"
#include "core/store/enum_columns.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/note_attachment_links.h"
#include "core/store/notes/body_rows.h"
#include "core/notes/note_load.h"
#include "core/store/notes/note_rows.h"
#include "core/store/notes/note_sealing_rows.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/store.h"
#include "core/sync/sync_blobs.h"
#include "core/sync/sync_note_files.h"
#include "core/sync/sync_vault_setting.h"
#include "core/vault/vault_entries.h"
#include "core/vault/vault_header.h"
#include "core/vault/labels/vault_label.h"

namespace quillory {

namespace {

// Plain text of a body about to be sealed: wiped when it goes out of scope.
struct WipedText {
  std::string text;
  WipedText() = default;
  explicit WipedText(std::string t) : text(std::move(t)) {}
  WipedText(WipedText&& other) noexcept : text(std::move(other.text)) { other.text.clear(); }
  // No copies, so the plain text is not multiplied, and no assignment, which would drop the text
  // already held without wiping it.
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  WipedText& operator=(WipedText&&) = delete;
  ~WipedText() { secret_wipe(text); }
};

// The note's kind as it was before the seal; the strip overwrites it with secret.
struct KindRow {
  Kind kind = Kind::note;
  KindSource source = KindSource::detected;
};

// Also the test that the note exists: no row becomes `not_found`.
Result<KindRow> read_kind(Connection& conn, std::string_view note_id) {
  return error_if_no_row(query_row(conn, "SELECT kind, kind_source FROM notes WHERE id = ?1", {note_id},
                                   [](const Row& r) -> SqlResult<KindRow> {
                                     QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
                                     QUILLORY_TRY_ASSIGN(auto source, column_kind_source(r, 1));
                                     return KindRow{kind, source};
                                   }),
                         CoreError::not_found());
}

// The body's html, or `internal` when the note has no body to seal.
Result<WipedText> read_body_html(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto html, absent_if_no_row(store_body_html(conn, note_id)));
  if (!html) return fail(CoreError::internal());
  return WipedText(std::move(*html));
}

// Sealing adds 16 bytes, and Base64 writes 4 characters for each started group of 3 bytes. 100
// bytes of html give 116 sealed, 39 groups and 156 characters. The largest html that passes is
// 201,277,424 bytes, which lands exactly on the limit; one byte more starts another group and is
// too big.
bool base64_too_big_for_drive(std::uint64_t html_bytes) {
  const std::uint64_t sealed = html_bytes + 16;
  return 4 * ((sealed + 2) / 3) > kSealedBodyBase64Max;
}

}  // namespace

Result<std::uint64_t> vault_link_titles_forget(Connection& conn, std::string_view old_html) {
  std::vector<std::string> urls = body_link_targets(old_html);
  {
    // The inner block ends the life of the extracted text, wiping it before the database call.
    WipedText text(fragment_plain_text(old_html));
    for (const detect::LinkSpan& span : detect::URL_FINDER().find(text.text)) {
      std::string url = text.text.substr(span.start, span.end - span.start);
      // Link targets come from the markup and typed addresses from the text, so a link that shows
      // its own address turns up in both; it is added once.
      if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(std::move(url));
    }
  }
  return link_meta_delete_urls(conn, urls);
}

Status vault_strip_plain_content(Connection& conn, const std::filesystem::path& data_dir, std::string_view note_id,
                                 std::string_view old_html, std::span<const std::string> inlined,
                                 std::span<const std::string> missing, bool delete_unlinked_pictures,
                                 PictureFileWork& after_commit) {
  // The plain body leaves the rows now, but its bytes may stay in free space
  // until the pages are rewritten.
  QUILLORY_TRY(store_mark_rewrite_pending(conn));
  QUILLORY_TRY(note_body_delete(conn, note_id));
  QUILLORY_TRY(note_claude_suggestions_delete(conn, note_id));
  // Pictures still expected from elsewhere stay linked: their bytes are not
  // in the ciphertext, and the link is what fetches them later.
  QUILLORY_TRY(note_attachments_unlink_except(conn, note_id, missing));
  QUILLORY_TRY(attachments_mark_in_sealed_note(conn, inlined));
  // Must follow the unlinking above, or this note's own links would still count as a use of the
  // pictures.
  if (delete_unlinked_pictures && !inlined.empty()) {
    QUILLORY_TRY(attachment_in_use_or_delete(conn, attachments_dir_of(data_dir), inlined, after_commit));
  }
  // The body row is already gone here, so the caller has to have read `old_html` before calling.
  QUILLORY_TRY(vault_link_titles_forget(conn, old_html));

  // Missing pictures are counted too, though they keep their link: two inlined and one missing
  // make three to take off.
  std::vector<std::string> all(inlined.begin(), inlined.end());
  all.insert(all.end(), missing.begin(), missing.end());
  QUILLORY_TRY(sync_blobs_mark_take_off(conn, all));
  QUILLORY_TRY(note_set_kind_and_hints(conn, note_id, Kind::secret, hints_to_json(Hints{})));
  return sync_note_files_on_delete(conn, note_id);
}

Result<Note> vault_note_into_vault(Connection& conn, const VaultSession& session, std::string_view device_id,
                                   const std::filesystem::path& data_dir, std::string_view note_id,
                                   std::string_view label, bool delete_unlinked_pictures,
                                   PictureFileWork& after_commit) {
  QUILLORY_TRY(vault_current_key_id(conn, session));
  QUILLORY_TRY_ASSIGN(auto trimmed, vault_label_check(label));
  QUILLORY_TRY_ASSIGN(auto kind, read_kind(conn, note_id));
  QUILLORY_TRY_ASSIGN(auto sealed_already, note_is_sealed(conn, note_id));
  // Tested before the body is read: a sealed note has no body row and would otherwise be reported
  // as `internal`.
  if (sealed_already) return fail(CoreError(ErrorCode::already_vaulted));

  QUILLORY_TRY_ASSIGN(auto old_html, read_body_html(conn, note_id));
  QUILLORY_TRY_ASSIGN(auto pictures, note_pictures_inline(conn, data_dir, old_html.text));
  // Takes only the html out of `pictures`; its two lists are still needed below. `old_html` stays
  // separate, as the version without inlined picture data.
  const WipedText to_seal(std::move(pictures.html));

  if (!pictures.missing.empty()) {
    // A missing picture that sync still expects stops the seal, since the ciphertext would lack
    // it. Other missing ones do not, and go on to the strip as `missing`.
    QUILLORY_TRY_ASSIGN(auto expected, sync_expected_has(conn, pictures.missing));
    if (expected) return fail(CoreError(ErrorCode::picture_on_another_pc));
  }
  QUILLORY_TRY_ASSIGN(auto syncs, sync_sealed_note_syncs(conn, note_id));
  // Measured after inlining, because the pictures' data URLs are part of what gets sealed. A note
  // that does not sync has no such limit here.
  if (syncs && base64_too_big_for_drive(to_seal.text.size())) {
    return fail(CoreError(ErrorCode::too_big_to_sync_sealed));
  }

  // One stamp serves both the entry's `vaulted_at` and the change log row, so the two agree.
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto body, vault_session_seal(session, note_id, to_seal.text));
  QUILLORY_TRY_ASSIGN(auto sealed_label, vault_session_seal_label(session, note_id, trimmed));

  // The session's key is the header's current one (checked above, in this
  // same transaction), so its id is the header's key id.
  const std::optional<std::string>& key_id = vault_session_key_id(session);
  QUILLORY_TRY(vault_entry_insert(conn, VaultEntryWrite{.note_id = note_id,
                                                        .label = trimmed,
                                                        .nonce = body.nonce,
                                                        .ciphertext = body.ciphertext,
                                                        .vaulted_at = stamp,
                                                        .key_id = key_id,
                                                        .label_nonce = sealed_label.nonce,
                                                        .label_ct = sealed_label.ciphertext}));

  // Gets the original html, not the sealed text, and runs in the same transaction as the insert,
  // so the note is never committed with both a plain and a sealed body.
  QUILLORY_TRY(vault_strip_plain_content(conn, data_dir, note_id, old_html.text, pictures.inlined, pictures.missing,
                                         delete_unlinked_pictures, after_commit));
  // A kind the user chose by hand is a field of its own for sync; a detected
  // one is derived from the body and travels with it.
  std::uint32_t fields = change_fields::body;
  // A hand-chosen secret adds no field, as the strip has just set that same kind; a hand-chosen
  // kind other than secret changed, so it is recorded beside the body.
  if (kind.source == KindSource::manual && kind.kind != Kind::secret) fields |= change_fields::kind;
  QUILLORY_TRY(change_log_record_note(conn, device_id, note_id, fields, stamp, NoteStamping::modified_and_touched));
  // Loaded last, so the answer shows the note as stripped and stamped.
  return store_note_load(conn, device_id, note_id);
}

}  // namespace quillory
