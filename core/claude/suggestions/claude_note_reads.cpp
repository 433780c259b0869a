/*
 * Fetches what a note's body can offer Claude, with one single-row query for each question asked.
 * The queries join notes to bodies, so a note without a body looks the same as no note:
 * absent_if_no_row turns the missing row into an empty optional, while other database errors pass
 * on to the caller. The view is read in two stages, claude_note_view on the connection and
 * claude_note_view_text without one, so that making text from HTML need not happen inside a read.
 */
#include "core/claude/suggestions/claude_note_reads.h"

#include <utility>

#include "core/claude/claude_text.h"
#include "core/errors/try.h"
#include "core/json/store_enums.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {
namespace {

// The kind is selected rather than filtered here; the caller turns a secret row into none.
constexpr std::string_view kHtmlUnsealed =
    "SELECT n.kind, b.html FROM notes n JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM vault_entries v WHERE v.note_id = n.id)";
// IS compares a NULL mask as unequal and answers 0, where = would answer NULL. A vault entry does
// not hide the note from this query.
constexpr std::string_view kView =
    "SELECT n.kind, b.claude_text, b.claude_mask IS ?2, b.html FROM notes n JOIN bodies b ON b.note_id = n.id "
    "WHERE n.id = ?1";
constexpr std::string_view kBodyStamp =
    "SELECT n.body_stamp FROM notes n JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1 AND n.kind IS NOT ?2 AND "
    "NOT EXISTS (SELECT 1 FROM vault_entries v WHERE v.note_id = n.id)";

struct KindHtml {
  Kind kind = Kind::note;
  std::string html;
};

}  // namespace

Result<std::optional<std::string>> claude_note_html_unsealed(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kHtmlUnsealed, {note_id},
                                                           [](const Row& r) -> SqlResult<KindHtml> {
                                                             QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
                                                             QUILLORY_TRY_ASSIGN(auto html, r.text(1));
                                                             return KindHtml{kind, std::move(html)};
                                                           })));
  // A missing row and a secret note get the same answer, so a caller can't tell them apart.
  if (!row || row->kind == Kind::secret) return std::optional<std::string>();
  return std::optional<std::string>(std::move(row->html));
}

Result<std::optional<ClaudeNoteView>> claude_note_view(Connection& conn, std::string_view note_id) {
  struct ViewRow {
    Kind kind;
    std::optional<std::string> text;
    bool ready;
    std::string html;
  };
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kView, {note_id, kClaudeMaskVersion},
                                                           [](const Row& r) -> SqlResult<ViewRow> {
                                                             QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
                                                             QUILLORY_TRY_ASSIGN(auto text, r.opt_text(1));
                                                             QUILLORY_TRY_ASSIGN(auto ready, r.boolean(2));
                                                             QUILLORY_TRY_ASSIGN(auto html, r.text(3));
                                                             return ViewRow{kind, std::move(text), ready,
                                                                            std::move(html)};
                                                           })));
  if (!row || row->kind == Kind::secret) return std::optional<ClaudeNoteView>();
  // Stored text counts only if its mask equals kClaudeMaskVersion; text under another mask, or
  // none, falls through to the HTML. Exactly one field of the view is set either way.
  if (row->text && row->ready) return std::optional<ClaudeNoteView>(ClaudeNoteView{std::move(row->text), {}});
  return std::optional<ClaudeNoteView>(ClaudeNoteView{{}, std::move(row->html)});
}

std::string claude_note_view_text(const ClaudeNoteView& view) {
  if (view.ready_text) return *view.ready_text;
  return body_claude_text(view.html.value_or("")).text;
}

Result<std::optional<std::optional<Stamp>>> claude_note_body_stamp(Connection& conn, std::string_view note_id) {
  // Two layers of optional come back: the outer one is empty when no row matched, the inner one
  // when the row's body_stamp is NULL.
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kBodyStamp, {note_id, enum_name(Kind::secret)},
                                                           rows::opt_text0)));
  if (!row) return std::optional<std::optional<Stamp>>();
  if (!*row) return std::optional<std::optional<Stamp>>(std::optional<Stamp>());
  auto stamp = json_parse_stamp(**row);
  // An unreadable stamp must not pass for a missing one, since the undo compares stamps to decide
  // whether the body has changed.
  if (!stamp) return fail(CoreError::internal());
  return std::optional<std::optional<Stamp>>(std::optional<Stamp>(std::move(*stamp)));
}

}  // namespace quillory
