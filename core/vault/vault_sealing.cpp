/*
 * Seals a note by running one write inside picture_write and passing the committed result to
 * after_scrub. The create path first inserts an ordinary note, then gives its id to the same
 * vault_note_into_vault call that seals an existing note. A failed write returns its error before
 * the scrub is reached.
 */
#include "core/vault/vault_sealing.h"

#include <utility>

#include "core/attachments/picture_write.h"
#include "core/crypto/secret_bytes.h"
#include "core/notes/note_create.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_seal.h"

namespace quillory {

namespace {

// The note is sealed whatever the scrub does; only the answer tells of it.
Result<Note> after_scrub(const Store& store, Note sealed) {
  // The error stands in for the note, so repeating the call is no remedy: a second seal answers
  // already_vaulted, and a second create makes another note.
  if (!store_optimize_and_checkpoint(store)) return fail(CoreError(ErrorCode::scrub_failed));
  return sealed;
}

}  // namespace

Result<Note> vault_seal_note(const Store& store, const VaultSession& session, std::string_view note_id,
                             std::string_view label) {
  auto sealed = picture_write(store, [&](Connection& conn, PictureFileWork& files) {
    return vault_note_into_vault(conn, session, store.device_id(), store.data_dir(), note_id, label, true, files);
  });
  if (!sealed) return fail(std::move(sealed.error()));
  return after_scrub(store, std::move(sealed->value));
}

Result<Note> vault_create_sealed_note(const Store& store, const VaultSession& session, std::string_view stack_id,
                                      const NewNote& note) {
  QUILLORY_TRY(vault_require_unlocked(session));
  auto sealed = picture_write(store, [&](Connection& conn, PictureFileWork& files) -> Result<Note> {
    // The session may have run out while this waited for the connection.
    QUILLORY_TRY(vault_require_unlocked(session));
    NewNote plain = note;
    plain.hashtags = false;  // a secret's words must not leak out as tag names
    auto created = store_note_insert(conn, store.device_id(), stack_id, plain, tag_resolver_ensure_by_name());
    // Wiped ahead of the error check, so that a failed insert clears this copy too.
    secret_wipe(plain.html);
    if (!created) return fail(std::move(created.error()));
    if (!created->body) return fail(CoreError::internal());
    // Must come before the wipes, since the label is drawn from the plain text they clear.
    const std::string label = vault_label_suggest(created->body->plain_text, created->created_at);
    secret_wipe(created->body->html);
    secret_wipe(created->body->plain_text);
    return vault_note_into_vault(conn, session, store.device_id(), store.data_dir(), created->id, label, true, files);
  });
  if (!sealed) return fail(std::move(sealed.error()));
  return after_scrub(store, std::move(sealed->value));
}

}  // namespace quillory
