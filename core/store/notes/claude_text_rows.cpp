/*
 * Serves the upkeep of claude_text, the text of a body kept for Claude, with claude_mask telling
 * which mask it was made under. In bulk, claude_text_pending_read fetches rows whose mask is not
 * the wanted one, the caller makes the text, and body_set_claude_text_if_unchanged stores it if
 * the row is still as read. For a single note, claude_text_source_read and body_set_claude_text do
 * the same without that check, so nothing may change the body between them.
 */
#include "core/store/notes/claude_text_rows.h"

#include <utility>

#include "core/errors/try.h"
#include "core/json/json_enum.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The CASE keeps a secret's html out of the result, so for that kind the caller has just the kind
// to go by.
constexpr std::string_view kRead =
    "SELECT n.kind, CASE WHEN n.kind = 'secret' THEN '' ELSE b.html END FROM notes n JOIN bodies b ON b.note_id = "
    "n.id WHERE n.id = ?1";
constexpr std::string_view kStore = "UPDATE bodies SET claude_text = ?1, claude_mask = ?2 WHERE note_id = ?3";

// With ?1 = 7, rows holding NULL, 3 or 9 are pending and a row holding 7 is not. NULL needs its
// own test because a comparison with it is never true.
constexpr std::string_view kPending =
    "SELECT b.note_id, b.html, b.plain_text, b.claude_mask, n.kind, n.created_at, b.body_hash FROM bodies b "
    "JOIN notes n ON n.id = b.note_id WHERE b.claude_mask IS NULL OR b.claude_mask < ?1 OR b.claude_mask > ?1 "
    "LIMIT ?2";
// IS instead of = lets a NULL mask or hash match itself. The mask alone would not show every
// change: a body rewritten while its mask was NULL is NULL again afterwards, so hash, html and
// kind are compared too.
constexpr std::string_view kStoreIfUnchanged =
    "UPDATE bodies SET claude_text = ?1, claude_mask = ?2 WHERE note_id = ?3 AND claude_mask IS ?4 AND "
    "body_hash IS ?6 AND html IS ?7 AND (SELECT kind FROM notes WHERE id = ?3) IS ?5";
constexpr std::string_view kOrigin = "UPDATE notes SET origin = ?1 WHERE id = ?2";

SqlResult<ClaudeTextPendingRow> read_pending(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto note_id, r.text(0));
  QUILLORY_TRY_ASSIGN(auto html, r.text(1));
  QUILLORY_TRY_ASSIGN(auto plain_text, r.text(2));
  QUILLORY_TRY_ASSIGN(auto mask, r.value(3));
  QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 4));
  QUILLORY_TRY_ASSIGN(auto created_at, r.stamp(5));
  QUILLORY_TRY_ASSIGN(auto hash, r.opt_text(6));
  std::optional<std::int64_t> m;
  if (auto i = mask.as_int()) m = *i;
  return ClaudeTextPendingRow{std::move(note_id), std::move(html), std::move(plain_text), m, kind, created_at,
                              std::move(hash)};
}

}  // namespace

Result<std::vector<ClaudeTextPendingRow>> claude_text_pending_read(Connection& conn, std::int64_t mask,
                                                                   std::int64_t limit, std::size_t byte_budget) {
  QUILLORY_TRY_ASSIGN(auto st, conn.prepare_cached(kPending));
  QUILLORY_TRY(bind_params(st, {mask, limit}));
  std::vector<ClaudeTextPendingRow> rows;
  std::size_t total = 0;
  // This reads whichever row the statement stands on, so each row must be taken out before the
  // next step.
  const Row row(st.handle());
  while (true) {
    QUILLORY_TRY_ASSIGN(auto more, detail::step_next_row(st));
    if (!more) break;
    QUILLORY_TRY_ASSIGN(auto pending, read_pending(row));
    const std::size_t size = pending.html.size() + pending.plain_text.size();
    // The first row is taken whatever its size, or one large body would block the work for good.
    // With a budget of 100 and sizes 60, 30, 20, the third would make 110, so two rows are
    // returned; the third keeps its mask and stays pending.
    if (!rows.empty() && total + size > byte_budget) {
      // The statement is cached and has not run to its end here; without the reset it would stay
      // active and hold its read open.
      st.reset();
      break;
    }
    total += size;
    rows.push_back(std::move(pending));
  }
  return rows;
}

// Answers the rows changed: 0 means the row was altered or deleted since it was read, and the text
// was not stored.
Result<std::int64_t> body_set_claude_text_if_unchanged(Connection& conn, const ClaudeTextPendingRow& row,
                                                       std::string_view text, std::int64_t mask) {
  return core_result(execute(conn, kStoreIfUnchanged,
                             {text, mask, row.note_id, row.claude_mask, enum_name(row.kind), row.body_hash,
                              row.html}));
}

Status note_set_origin_claude(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY(execute(conn, kOrigin, {"claude", note_id}));
  return {};
}

Result<std::optional<ClaudeTextSource>> claude_text_source_read(Connection& conn, std::string_view note_id) {
  return absent_if_no_row(query_row(conn, kRead, {note_id}, [](const Row& r) -> SqlResult<ClaudeTextSource> {
    QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
    QUILLORY_TRY_ASSIGN(auto html, r.text(1));
    return ClaudeTextSource{kind, std::move(html)};
  }));
}

// Text and mask go in together, so the mask describes the text beside it. A note without a body
// row changes nothing and still answers success.
Status body_set_claude_text(Connection& conn, std::string_view note_id, std::string_view text, std::int64_t mask) {
  QUILLORY_TRY(execute(conn, kStore, {text, mask, note_id}));
  return {};
}

}  // namespace quillory
