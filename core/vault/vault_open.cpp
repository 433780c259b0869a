/*
 * Opens sealed note bodies and hands them on as html, plain text or a single secret, or turns the
 * note back into a plain one. The reading functions copy the sealed row out in a read transaction,
 * then decrypt and check the bytes as UTF-8 before deriving anything from them. Unsealing instead
 * stays on one connection from the first read to the final load, so its steps commit or roll back
 * together. Picture files lie outside that rollback, so their paths are collected in a list that
 * the undo step works through.
 */
#include "core/vault/vault_open.h"

#include <system_error>
#include <utility>

#include "core/attachments/attachment_store.h"
#include "core/attachments/base64.h"
#include "core/attachments/picture_inline.h"
#include "core/body/body_parts.h"
#include "core/store/clock.h"
#include "core/detection/detect.h"
#include "core/store/enum_columns.h"
#include "core/notes/body_store.h"
#include "core/store/change_log/change_log.h"
#include "core/notes/claude_text_refresh.h"
#include "core/store/notes/import_chunk_hashes.h"
#include "core/notes/note_detection.h"
#include "core/notes/note_load.h"
#include "core/store/notes/note_rows.h"
#include "core/store/query.h"
#include "core/text/unicode.h"
#include "core/time/time.h"
#include "core/vault/vault_entries.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

// A text that held opened Vault content: wiped when it goes.
struct WipedString {
  std::string text;
  WipedString() = default;
  // Deleting the copies also suppresses the implicit moves, so the holder cannot be duplicated or
  // handed on; a string is moved into `text` instead.
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  ~WipedString() { secret_wipe(text); }
};

// For a caller already inside a transaction: it decrypts with the connection held, so the row that
// was read is the one the caller goes on to delete. The note id is bound in as associated data, so
// a ciphertext moved to another note's row does not open.
Result<SecretBytes> open_body(Connection& conn, const VaultSession& session, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto sealed, vault_read_sealed_body(conn, session, note_id));
  QUILLORY_TRY_ASSIGN(auto opened, vault_session_open(session, sealed.key, note_id, sealed.nonce, sealed.ciphertext));
  return vault_decode_opened(std::move(opened));
}

// Reads under the connection lock, decrypts after releasing it.
Result<SecretBytes> open_body(const Store& store, const VaultSession& session, std::string_view note_id) {
  // Fails a locked session before the store is asked for a connection.
  QUILLORY_TRY(vault_require_unlocked(session));
  QUILLORY_TRY_ASSIGN(
      auto sealed, store_read(store, [&](Connection& conn) { return vault_read_sealed_body(conn, session, note_id); }));
  QUILLORY_TRY_ASSIGN(auto opened, vault_session_open(session, sealed.key, note_id, sealed.nonce, sealed.ciphertext));
  return vault_decode_opened(std::move(opened));
}

// Every Base64 data picture stored again and pointed at by hash; one the
// picture store refuses is taken out of the html and counted.
Result<std::string> restore_pictures(Connection& conn, const std::filesystem::path& data_dir, std::string_view html,
                                     std::uint32_t& dropped, std::vector<std::filesystem::path>& written) {
  const Timestamp now = time_now_ms();
  // The callback answers nullopt for a source that is no data URL, an empty string for a picture
  // to take out, and otherwise the new source.
  return body_rewrite_picture_sources(html, [&](std::string_view src) -> Result<std::optional<std::string>> {
    if (!src.starts_with("data:")) return std::nullopt;
    static constexpr std::string_view kMarker = ";base64,";
    // In "data:image/png;base64,AAAA" the marker is found at 14 and is 8 long, so the payload
    // starts at 22.
    const auto marker = src.find(kMarker);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (marker != std::string_view::npos) {
      std::string payload;
      // Base64 in an attribute may be wrapped over lines: "AAEC\r\nAwQ=" reaches the decoder as
      // "AAECAwQ=".
      for (char c : src.substr(marker + kMarker.size())) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') payload.push_back(c);
      }
      bytes = base64_decode(payload);
    }
    // Reached both by a data URL without the marker and by a payload that does not decode.
    if (!bytes) {
      ++dropped;
      return std::string();
    }
    auto stored = attachment_store_bytes(conn, data_dir, *bytes, now, written);
    if (!stored) {
      // Only invalid_input means the picture itself was refused. Any other error fails the whole
      // rewrite, so a passing storage failure does not cost the note a picture.
      if (stored.error().code() != ErrorCode::invalid_input) return fail(std::move(stored.error()));
      ++dropped;
      return std::string();
    }
    QUILLORY_TRY(attachment_mark_in_sealed_note(conn, stored->hash));
    return "attachment://" + stored->hash;
  });
}

}  // namespace

Result<VaultSealedBody> vault_read_sealed_body(Connection& conn, const VaultSession& session,
                                               std::string_view note_id) {
  // Comes before the row lookup, so a locked session reports vault_locked even for a note that has
  // no entry.
  QUILLORY_TRY_ASSIGN(auto ctx, vault_key_context(conn, session));
  auto row = error_if_no_row(
      query_row(conn, "SELECT nonce, ciphertext, key_id FROM vault_entries WHERE note_id = ?1", {note_id},
                [&](const Row& r) -> SqlResult<VaultSealedBody> {
                  QUILLORY_TRY_ASSIGN(auto nonce, r.bytes(0));
                  QUILLORY_TRY_ASSIGN(auto ct, r.bytes(1));
                  QUILLORY_TRY_ASSIGN(auto key, r.opt_text(2));
                  // An unrecognised key id is no error here; it travels on in the ref as unknown.
                  return VaultSealedBody{std::move(nonce), std::move(ct), vault_key_ref(ctx, key)};
                }),
      CoreError(ErrorCode::not_vaulted));
  return row;
}

Result<SecretBytes> vault_decode_opened(SecretBytes bytes) {
  // A successful decryption proves the bytes are the ones sealed, not that they are text.
  if (!text_utf8_valid(bytes.view())) return fail(CoreError(ErrorCode::crypto_failure));  // `bytes` wiped on return
  return bytes;
}

Result<SecretBytes> vault_open_html(const Store& store, const VaultSession& session, std::string_view note_id) {
  return open_body(store, session, note_id);
}

Result<std::string> vault_reveal_text(const Store& store, const VaultSession& session, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto html, open_body(store, session, note_id));
  return body_sanitize_for_vault(html.view());
}

Result<std::string> vault_secret_of(const Store& store, const VaultSession& session, std::string_view note_id) {
  auto text = vault_reveal_text(store, session, note_id);
  if (!text) return fail(std::move(text.error()));
  WipedString plain;
  // From here each return path wipes the full text; only the substring handed back outlives it.
  plain.text = std::move(*text);
  DetectionOptions every_kind;
  const Detection found = detect_analyze(plain.text, {}, every_kind, time_now_local());
  // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) offset 1 is refused and offset
  // 0 accepted. The end of the text counts as a boundary and is tested first, before any byte is
  // read.
  const auto on_boundary = [&](std::uint32_t at) {
    return at == plain.text.size() || (static_cast<unsigned char>(plain.text[at]) & 0xC0) != 0x80;
  };
  // The range tests must stay ahead of the boundary tests, which index into the text.
  const auto usable = [&](const Span& span) {
    return span.start < span.end && span.end <= plain.text.size() && on_boundary(span.start) && on_boundary(span.end);
  };
  if (!found.hints.secretLike.empty()) {
    // Only the first span is considered; if it is unusable the search ends here and does not go on
    // to the label.
    const Span span = found.hints.secretLike.front();
    if (!usable(span)) return fail(CoreError(ErrorCode::no_secret_found));
    return plain.text.substr(span.start, span.end - span.start);
  }
  // Nothing looks like a key on its own ("Bank PIN: 4921-77"), yet the label
  // made when the note was sealed hid a value: that value is the secret.
  const std::optional<Span> hidden = vault_label_hidden_span(plain.text);
  // For "Bank PIN: 4921-77" a hidden span of 10 to 17 ends exactly at the text's size, which is
  // allowed, and yields the 7 bytes "4921-77".
  if (!hidden || !usable(*hidden)) return fail(CoreError(ErrorCode::no_secret_found));
  return plain.text.substr(hidden->start, hidden->end - hidden->start);
}

Result<UnsealedNote> vault_take_out(Connection& conn, const VaultSession& session, std::string_view device_id,
                                    const std::filesystem::path& data_dir, std::string_view note_id,
                                    std::vector<std::filesystem::path>& written) {
  // Opening must come before the delete: the entry holds the only ciphertext this function reads,
  // and a failure here leaves it untouched.
  QUILLORY_TRY_ASSIGN(auto html, open_body(conn, session, note_id));
  QUILLORY_TRY(vault_entry_delete(conn, note_id));

  std::uint32_t dropped = 0;
  WipedString restored;
  {
    auto r = restore_pictures(conn, data_dir, html.view(), dropped, written);
    if (!r) return fail(std::move(r.error()));
    restored.text = std::move(*r);
  }
  html.clear();
  // Read before the kind is set below, so it tells how the kind stood while the note was sealed.
  QUILLORY_TRY_ASSIGN(auto source, note_kind_source(conn, note_id));

  // The prepared body returned here feeds the kind, the chunk hashes and the text refresh, so
  // those steps have to follow it.
  QUILLORY_TRY_ASSIGN(auto body, store_body_write(conn, note_id, restored.text,
                                                  BodyPrepareOptions{.claude_text = true, .secret = true}));
  QUILLORY_TRY(store_note_set_kind(conn, note_id, body));
  QUILLORY_TRY(import_chunks_replace_keyed_hashes(conn, note_id, body.body_hash));

  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  std::uint32_t fields = change_fields::body;
  // The kind is logged with the body only if it was set by hand; otherwise the body is the only
  // field recorded.
  if (source == KindSource::manual) fields |= change_fields::kind;
  QUILLORY_TRY(change_log_record_note(conn, device_id, note_id, fields, stamp, NoteStamping::modified_and_touched));
  QUILLORY_TRY(claude_text_refresh_note(conn, note_id, &body));
  // Loaded last so that the returned note reflects every write above.
  QUILLORY_TRY_ASSIGN(auto note, store_note_load(conn, device_id, note_id));
  return UnsealedNote{std::move(note), dropped};
}

Result<UnsealedNote> vault_unseal_note(const Store& store, const VaultSession& session, std::string_view note_id) {
  QUILLORY_TRY(vault_require_unlocked(session));
  // Declared outside both callbacks because the write fills it and the undo reads it.
  std::vector<std::filesystem::path> written;
  // The rows of the files written are rolled back; the files go with them
  // under the connection lock, so a paste or a download of the same picture,
  // which waits for the lock, writes its file afresh after them instead of
  // losing it to a late removal.
  return store_write_or_undo(
      store,
      [&](Connection& conn) {
        return vault_take_out(conn, session, store.device_id(), store.data_dir(), note_id, written);
      },
      [&] {
        for (const auto& path : written) {
          // A file that is already gone or cannot be removed is passed over, so the remaining
          // paths are still tried.
          std::error_code ignored;
          std::filesystem::remove(path, ignored);
        }
        written.clear();
      });
}

}  // namespace quillory
