/*
 * Prepares a note's html, stores the result as its body row, and passes a prepared body on for the
 * note's hints. store_body_write hands the PreparedBody back, so the caller can give the same one
 * to store_note_after_body_change without preparing twice. Neither function calls the other, so
 * following a write with the hints is up to the caller.
 */
#include "core/store/notes/body_store.h"

#include <string>

#include "core/json/json_enum.h"
#include "core/json/json_writer.h"
#include "core/store/notes/note_detection.h"
#include "core/store/notes/note_rows.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kUpsert =
    "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash, attachment_refs) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(note_id) DO UPDATE SET html = excluded.html, "
    "plain_text = excluded.plain_text, word_count = excluded.word_count, body_hash = excluded.body_hash, "
    "attachment_refs = excluded.attachment_refs, claude_mask = NULL";
// Links just the references whose picture is already in attachments; the row's attachment_refs
// holds the full list either way.
constexpr std::string_view kLinkPictures =
    "INSERT OR IGNORE INTO note_attachments (note_id, hash) SELECT ?1, value FROM json_each(?2) "
    "WHERE value IN (SELECT hash FROM attachments)";

std::string refs_json(const std::vector<std::string>& refs) {
  JsonWriter w;
  w.value(refs);
  return w.take();
}

}  // namespace

Status store_body_upsert(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  std::string refs = refs_json(body.attachment_refs);
  auto written = execute(conn, kUpsert,
                         {note_id, body.html, body.plain_text, static_cast<std::int64_t>(body.word_count),
                          body.body_hash, refs});
  if (!written) return fail(core_error_from_sqlite(std::move(written.error())));
  if (!body.attachment_refs.empty()) {
    auto linked = execute(conn, kLinkPictures, {note_id, refs});
    if (!linked) return fail(core_error_from_sqlite(std::move(linked.error())));
  }
  return {};
}

Result<PreparedBody> store_body_write(Connection& conn, std::string_view note_id, std::string_view html,
                                      BodyPrepareOptions options) {
  // Preparation comes first, so a failure here returns before the row is touched.
  auto body = body_prepare(conn, html, options);
  if (!body) return fail(std::move(body.error()));
  QUILLORY_TRY(store_body_upsert(conn, note_id, *body));
  return body;
}

// Whether the kind was set by hand is read first and passed as a flag: KindSource::manual gives
// true, another source false. A failed read returns before the hints are set.
Status store_note_after_body_change(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  auto source = note_kind_source(conn, note_id);
  if (!source) return fail(std::move(source.error()));
  return store_note_set_hints(conn, note_id, *source == KindSource::manual, body);
}

}  // namespace quillory
