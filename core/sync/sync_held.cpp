/*
 * Keeps held note versions in sync_held and lets them go again. A save first reads the stored
 * version and writes only if that one is not strictly newer; the list turns rows into HeldVersion
 * values; the resolve reads the sealed stamp and deletes once the given vector has seen it. Copy
 * and forget go straight to the row functions. Stored text that does not parse becomes an absent
 * or unreadable value, while database errors are passed to the caller.
 */
#include "core/sync/sync_held.h"

#include <string>
#include <utility>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"
#include "core/store/row.h"
#include "core/store/sync_tables/sync_held_rows.h"
#include "core/sync/stamped.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

constexpr std::string_view kVersionOf = "SELECT version FROM sync_held WHERE note_id = ?1";
constexpr std::string_view kList =
    "SELECT h.note_id, h.sealed, h.version, h.copy_of IS NOT NULL FROM sync_held h "
    "JOIN notes n ON n.id = h.note_id ORDER BY h.note_id";
// The column is selected twice so that the resolve can take it both as raw text, which it hands to
// the delete, and as a parsed stamp, which it tests against the vector.
constexpr std::string_view kSealedOf = "SELECT sealed, sealed FROM sync_held WHERE note_id = ?1";

// The stored version column read in place: a UTF-8 text that reads as a note
// file, or nothing.
std::optional<NoteFile> stored_version(const Row& r, int i) {
  std::optional<std::string_view> text = r.peek_text(i);
  if (!text || !text_utf8_valid(*text)) return std::nullopt;
  auto file = sync_note_file_parse(*text);
  if (!file) return std::nullopt;
  return std::move(*file);
}

// A held version of the same note that already includes `incoming` and more:
// replacing it would step back.
bool holds_newer(const std::optional<NoteFile>& held, const NoteFile& incoming) {
  // Covering alone also holds for equal vectors, hence the separate inequality. Held {A: 20}
  // against incoming {A: 10} is newer; against {A: 10, B: 1} it is not, because it lacks B.
  return held && held->id == incoming.id && held->vv != incoming.vv && version_vector_covers(held->vv, incoming.vv);
}

}  // namespace

Status sync_held_save(Connection& conn, std::string_view note_id, const std::optional<Stamp>& plain,
                      const std::optional<Stamp>& sealed, const NoteFile& version) {
  QUILLORY_TRY_ASSIGN(auto held, absent_if_no_row(query_row(conn, kVersionOf, {note_id}, [](const Row& r) {
                        return SqlResult<std::optional<NoteFile>>(stored_version(r, 0));
                      })));
  // The outer optional is empty without a row, the inner one when the stored version is NULL or
  // does not read. Both go on to the write; keeping a newer version counts as success.
  if (held && holds_newer(*held, version)) return {};

  std::string text = sync_note_file_write(version);
  if (!text_utf8_valid(text)) return fail(CoreError::internal());
  return sync_held_row_put(conn, note_id, stamp_to_column_text(plain), stamp_to_column_text(sealed), text);
}

Result<std::vector<HeldVersion>> sync_held_list(Connection& conn) {
  return core_result(query_rows(conn, kList, {}, [](const Row& r) -> SqlResult<HeldVersion> {
    HeldVersion held;
    QUILLORY_TRY_ASSIGN(auto note_id, r.text(0));
    held.note_id = std::move(note_id);
    QUILLORY_TRY_ASSIGN(auto sealed, row_get_opt_stamp(r, 1));
    held.sealed = std::move(sealed);
    // A NULL version leaves the variant at monostate. Only a value that is present but does not
    // read becomes HeldUnreadable, so a copy's row is not mistaken for a damaged one.
    if (!r.peek_null(2)) {
      if (auto file = stored_version(r, 2)) {
        held.version = std::move(*file);
      } else {
        held.version = HeldUnreadable{};
      }
    }
    QUILLORY_TRY_ASSIGN(auto copy, r.boolean(3));
    held.copy = copy;
    return held;
  }));
}

Status sync_held_copy(Connection& conn, std::string_view from_note, std::string_view to_note) {
  return sync_held_row_copy(conn, from_note, to_note);
}

Status sync_held_forget(Connection& conn, std::string_view note_id) { return sync_held_row_delete(conn, note_id); }

Status sync_held_resolve(Connection& conn, std::string_view note_id, const VersionVector& vv) {
  struct Sealed {
    std::string text;
    Stamp stamp;
  };
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(
                                    conn, kSealedOf, {note_id}, [](const Row& r) -> SqlResult<std::optional<Sealed>> {
                                      QUILLORY_TRY_ASSIGN(auto text, r.lenient_text(0));
                                      QUILLORY_TRY_ASSIGN(auto stamp, row_get_opt_stamp(r, 1));
                                      if (!text || !stamp) return std::optional<Sealed>();
                                      return std::optional<Sealed>(Sealed{std::move(*text), std::move(*stamp)});
                                    })));
  if (!row || !*row) return {};
  const Sealed& sealed = **row;
  if (!version_vector_has_seen(vv, sealed.stamp)) return {};
  // The text goes down exactly as stored, not rewritten from the stamp, because copies are
  // recognised by holding the same text.
  return sync_held_rows_delete_with_copies(conn, note_id, sealed.text);
}

}  // namespace quillory
