/*
 * Walks a stack's notes in the order the store lists their ids and fills one ExportSet with each
 * note, its body and the pictures that body refers to. A note that comes back without a body is
 * treated as sealed: it is opened under the session, or skipped and counted when there is none.
 * Both kinds then share one path, which asks the store only for pictures the map does not hold
 * yet. A failed step abandons the whole set, so a caller never receives part of a stack.
 */
#include "core/export/rich/export_collect.h"

#include <algorithm>
#include <vector>

#include "core/attachments/picture_inline.h"
#include "core/body/body_parts.h"
#include "core/body/plain_text.h"
#include "core/body/sanitize.h"
#include "core/crypto/secret_bytes.h"
#include "core/errors/try.h"
#include "core/notes/note_accessors.h"
#include "core/store/notes/note_reads.h"
#include "core/store/stacks/stack_rows.h"
#include "core/vault/vault_open.h"

namespace quillory {
namespace {

// The sealed note's body, opened, its pictures taken into the map.
Result<Body> open_sealed(const Store& store, const VaultSession& session, const std::string& note_id,
                         ExportPictureMap& pictures) {
  QUILLORY_TRY_ASSIGN(SecretBytes opened, vault_open_html(store, session, note_id));
  auto rewritten = body_rewrite_picture_sources(
      opened.view(), [&](std::string_view src) -> Result<std::optional<std::string>> {
        return rich_export_picture_from_data_uri(src, pictures);
      });
  if (!rewritten) return fail(std::move(rewritten.error()));
  // The rewrite has to come first: the predicate looks ids up in the map, which holds this note's
  // inline pictures only once they have been taken in.
  SanitizedBody clean =
      body_sanitize(*rewritten, [&](std::string_view id) { return rich_export_has_picture(pictures, id); },
                    SanitizeOptions{.secret = true});
  secret_wipe(*rewritten);
  PlainText plain = body_plain_text(*clean.root, true);
  Body body;
  body.note_id = note_id;
  // The count and the hash read plain.text, so both come before the move that empties it.
  body.word_count = static_cast<std::uint32_t>(body_word_count(plain.text));
  body.body_hash = body_hash_of(plain.text);
  body.html = std::move(clean.html);
  body.plain_text = std::move(plain.text);
  body.attachment_refs = std::move(clean.attachment_refs);
  return body;
}

}  // namespace

Result<ExportSet> export_stack_collect(const Store& store, std::string_view stack_id, const VaultSession* session) {
  if (session != nullptr) QUILLORY_TRY(vault_require_unlocked(*session));
  ExportSet set;
  QUILLORY_TRY_ASSIGN(set.stack, store_stack_get(store, stack_id));
  QUILLORY_TRY_ASSIGN(auto ids, store_read_stack_note_ids(store, stack_id));
  for (const std::string& id : ids) {
    QUILLORY_TRY_ASSIGN(Note note, store_note_get(store, id));
    if (!note.body) {
      if (session == nullptr) {
        ++set.omitted_vault;
        continue;
      }
      QUILLORY_TRY_ASSIGN(note.body, open_sealed(store, *session, id, set.pictures));
    }
    std::vector<std::string> load;
    for (const std::string& ref : note.body->attachment_refs) {
      // Already there when an earlier note shows the same picture, or when this note was sealed
      // and brought it inline.
      if (set.pictures.contains(ref)) continue;
      if (std::find(note.body->expected.begin(), note.body->expected.end(), ref) != note.body->expected.end()) continue;
      load.push_back(ref);
    }
    // The ids in `load` are copies, so they stay valid after the note is moved away.
    set.notes.push_back(std::move(note));
    QUILLORY_TRY(rich_export_load_pictures(store, load, {}, set.pictures));
  }
  // The session may lock while the loop runs; failing here drops the set, whose destructor wipes
  // the bodies gathered so far.
  if (session != nullptr && !vault_is_unlocked(*session)) return fail(CoreError(ErrorCode::vault_locked));
  return set;
}

}  // namespace quillory
