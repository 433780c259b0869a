/*
 * Writes a prepared body into its row in bodies and reads such rows back. The picture references
 * become one JSON string, which is both stored in the row and expanded again to link the pictures.
 * Those are two statements, so the caller's transaction is what makes them land together. Reading
 * is strict about the id and html and lenient about the derived columns.
 */
#include "core/store/notes/body_rows.h"

#include <utility>

#include "core/json/json_writer.h"
#include "core/store/sql_lists.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// claude_text is not in the update list, so a replaced row keeps it; the NULL mask makes kPending
// in claude_text_rows.cpp pick the row up again.
constexpr std::string_view kUpsertBody =
    "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash, attachment_refs) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(note_id) DO UPDATE SET html = excluded.html, "
    "plain_text = excluded.plain_text, word_count = excluded.word_count, body_hash = excluded.body_hash, "
    "attachment_refs = excluded.attachment_refs, claude_mask = NULL";
// json_each turns the array back into rows, and a hash without an attachments row drops out: refs
// [a, b] with just a stored links a alone.
constexpr std::string_view kLinkPictures =
    "INSERT OR IGNORE INTO note_attachments (note_id, hash) SELECT ?1, value FROM json_each(?2) "
    "WHERE value IN (SELECT hash FROM attachments)";
// The first matching WHEN wins, so a picture both stored and announced counts as stored (1).
constexpr std::string_view kPictureStatus =
    "SELECT CASE WHEN EXISTS(SELECT 1 FROM attachments WHERE hash = ?1) THEN 1 "
    "WHEN EXISTS(SELECT 1 FROM sync_expected WHERE sha256 = ?1) THEN 2 ELSE 0 END";

std::string refs_json(std::span<const std::string> refs) {
  JsonWriter w;
  w.begin_array();
  for (const auto& ref : refs) w.value(ref);
  w.end_array();
  return w.take();
}

SqlResult<StoredBody> stored_body_from_row(const Row& r) {
  StoredBody b;
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  b.note_id = std::move(id);
  QUILLORY_TRY_ASSIGN(auto html, r.text(1));
  b.html = std::move(html);
  QUILLORY_TRY_ASSIGN(auto plain, r.lenient_text_bytes(2));
  b.plain_text = std::move(plain);
  // A failed read or a value that is not an integer leaves word_count empty, and the row still
  // loads.
  auto words = r.value(3);
  if (words && words->as_int()) b.word_count = *words->as_int();
  QUILLORY_TRY_ASSIGN(auto hash, r.lenient_text_bytes(4));
  b.body_hash = std::move(hash);
  return b;
}

}  // namespace

Status body_row_upsert(Connection& conn, std::string_view note_id, const BodyRowValues& body) {
  std::string refs = refs_json(body.attachment_refs);
  QUILLORY_TRY(
      execute(conn, kUpsertBody,
              {note_id, body.html, body.plain_text, static_cast<std::int64_t>(body.word_count), body.body_hash, refs}));
  if (!body.attachment_refs.empty()) {
    QUILLORY_TRY(execute(conn, kLinkPictures, {note_id, refs}));
  }
  return {};
}

// Rows come in no set order and a note without a body has none, so match them by note_id, not by
// position.
Result<std::vector<StoredBody>> body_rows_read(Connection& conn, std::span<const std::string> note_ids) {
  std::string sql = "SELECT note_id, html, plain_text, word_count, body_hash FROM bodies WHERE note_id IN (" +
                    sql_placeholders(note_ids.size()) + ")";
  return core_result(query_rows(conn, sql, Params(note_ids), stored_body_from_row));
}

SqlResult<std::string> store_body_html(Connection& conn, std::string_view note_id) {
  return query_row(conn, "SELECT html FROM bodies WHERE note_id = ?1", {note_id}, rows::text0);
}

SqlResult<BodyPictureStatus> body_picture_status(Connection& conn, std::string_view hash) {
  QUILLORY_TRY_ASSIGN(auto status, query_row(conn, kPictureStatus, {hash}, rows::i64_0));
  if (status == 1) return BodyPictureStatus::stored;
  if (status == 2) return BodyPictureStatus::expected;
  return BodyPictureStatus::unknown;
}

}  // namespace quillory
