/*
 * Keeps the last synced version of a note as JSON text in sync_note. A save reduces the body,
 * writes the note file text and stores it with its SHA-256; a read parses the text and takes it
 * only if it carries the id asked for. The other two functions ask the database for a plain yes or
 * no and parse nothing.
 */
#include "core/sync/sync_note_base.h"

#include <string>
#include <utility>

#include "core/crypto/sha256.h"
#include "core/store/query.h"
#include "core/store/row.h"
#include "core/store/row_queries.h"
#include "core/store/sync_tables/sync_note_rows.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// No order is needed: a save puts the same base into each of the note's rows, so whichever comes
// first will do.
constexpr std::string_view kRead = "SELECT base FROM sync_note WHERE note_id = ?1 LIMIT 1";
constexpr std::string_view kExists = "SELECT EXISTS(SELECT 1 FROM sync_note WHERE stack_id = ?1 AND note_id = ?2)";
constexpr std::string_view kIsMarker =
    "SELECT EXISTS(SELECT 1 FROM sync_note WHERE stack_id = ?1 AND note_id = ?2 AND base = ?3)";
constexpr std::string_view kSealedMarker = "sealed";

// The body a base keeps: only whether and when it was set, never content.
// A sealed body stays withdrawn so a later merge still sees it was sealed.
Stamped<SyncBody> reduced_body(const Stamped<SyncBody>& body) {
  // Starting from an empty body drops everything not copied here, including members kept in
  // `other`; an html body therefore ends up with its stamp and no value.
  Stamped<SyncBody> out;
  out.stamp = body.stamp;
  if (body_is_closed(body.value)) {
    out.value = BodyWithdrawn{};
  }
  return out;
}

}  // namespace

Status sync_note_base_save(Connection& conn, std::string_view stack_id, const NoteFile& version) {
  NoteFile base = version;
  base.body = reduced_body(version.body);
  std::string text = sync_note_file_write(base);
  if (!text_utf8_valid(text)) return fail(CoreError::internal());
  // The hash covers the reduced text, so it matches the stored base and not the version that was
  // passed in.
  return sync_note_base_put(conn, stack_id, version.id, text, sha256_hex(text));
}

Result<std::optional<NoteFile>> sync_note_base_read(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(
      auto row, absent_if_no_row(query_row(conn, kRead, {note_id}, [](const Row& r) { return r.lenient_text(0); })));
  if (!row || !*row) return std::optional<NoteFile>();
  auto file = sync_note_file_parse(**row);
  if (!file || file->id != note_id) return std::optional<NoteFile>();
  return std::optional<NoteFile>(std::move(*file));
}

Result<bool> sync_note_exists(Connection& conn, std::string_view stack_id, std::string_view note_id) {
  return core_result(query_row_exists(conn, kExists, {stack_id, note_id}));
}

Result<bool> sync_note_base_is_sealed_marker(Connection& conn, std::string_view stack_id, std::string_view note_id) {
  return core_result(query_row_exists(conn, kIsMarker, {stack_id, note_id, kSealedMarker}));
}

}  // namespace quillory
