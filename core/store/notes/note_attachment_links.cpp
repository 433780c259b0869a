// Picture link statements outside a body write.
#include "core/store/notes/note_attachment_links.h"

#include "core/json/json_writer.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The kept hashes arrive as one JSON array, so a single statement serves a list of any length.
// With an empty array NOT IN is true for every hash, and all the note's links go.
constexpr std::string_view kUnlinkExcept =
    "DELETE FROM note_attachments WHERE note_id = ?1 AND hash NOT IN (SELECT value FROM json_each(?2))";
constexpr std::string_view kUnlinkPicture = "DELETE FROM note_attachments WHERE hash = ?1";
// The CASE keeps json_each away from malformed text, which would fail the whole statement. NULL
// values are left out because a single NULL in the list would keep NOT IN from ever being true,
// and no link would be removed.
constexpr std::string_view kUnlinkUnreferenced =
    "DELETE FROM note_attachments WHERE note_id IN (SELECT note_id FROM bodies WHERE json_valid(attachment_refs)) "
    "AND (note_id, hash) NOT IN ( SELECT b.note_id, je.value FROM bodies b, json_each(CASE WHEN "
    "json_valid(b.attachment_refs) THEN b.attachment_refs ELSE '[]' END) je WHERE je.value IS NOT NULL)";
// A plain text search, so it also finds the hash in references that are not valid JSON, where
// json_each would fail.
constexpr std::string_view kLinkReferring =
    "INSERT OR IGNORE INTO note_attachments (note_id, hash) SELECT b.note_id, ?1 FROM bodies b "
    "WHERE instr(b.attachment_refs, ?1) > 0";

}  // namespace

Status note_attachments_unlink_except(Connection& conn, std::string_view note_id, std::span<const std::string> kept) {
  return exec(conn, kUnlinkExcept, {note_id, json_string_slice_text(kept)});
}

Status note_attachments_unlink_picture(Connection& conn, std::string_view hash) {
  return exec(conn, kUnlinkPicture, {hash});
}

Result<std::int64_t> note_attachments_unlink_unreferenced(Connection& conn) {
  return exec_changes(conn, kUnlinkUnreferenced, {});
}

Status note_attachments_link_referring_bodies(Connection& conn, std::string_view hash) {
  return exec(conn, kLinkReferring, {hash});
}

}  // namespace quillory
