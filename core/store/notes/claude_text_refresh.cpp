#include "core/store/notes/claude_text_refresh.h"

#include <optional>
#include <string>

#include "core/claude/claude_text.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The plain text is read only for a secret, the one kind whose text is made
// from it; every other kind's comes from the html.
constexpr std::string_view kRead =
    "SELECT n.kind, n.created_at, b.html, CASE WHEN n.kind = 'secret' THEN b.plain_text END FROM notes n "
    "JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1";
constexpr std::string_view kStore = "UPDATE bodies SET claude_text = ?1, claude_mask = ?2 WHERE note_id = ?3";

struct Stored {
  Kind kind = Kind::note;
  Timestamp created_at{};
  std::string html;
  std::string plain_text;
};

}  // namespace

Status claude_text_refresh_note(Connection& conn, std::string_view note_id, const PreparedBody* prepared) {
  auto stored = absent_if_no_row(query_row(conn, kRead, {note_id}, [](const Row& r) -> SqlResult<Stored> {
    auto kind = column_kind(r, 0);
    if (!kind) return sql_fail(std::move(kind.error()));
    auto created_at = r.stamp(1);
    if (!created_at) return sql_fail(std::move(created_at.error()));
    auto html = r.text(2);
    if (!html) return sql_fail(std::move(html.error()));
    auto plain_text = r.opt_text(3);
    if (!plain_text) return sql_fail(std::move(plain_text.error()));
    return Stored{*kind, *created_at, std::move(*html), std::move(plain_text->value_or(std::string()))};
  }));
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return {};
  ClaudeText text;
  if ((*stored)->kind == Kind::secret) {
    // Claude never reads a secret's body, only what its label would say.
    text = claude_text_for_secret((*stored)->plain_text, (*stored)->created_at);
  } else if (prepared != nullptr && prepared->claude && prepared->html == (*stored)->html) {
    text = *prepared->claude;
  } else {
    text = body_claude_text((*stored)->html);
  }
  auto stored_text = execute(conn, kStore, {text.text, text.mask, note_id});
  if (!stored_text) return fail(core_error_from_sqlite(std::move(stored_text.error())));
  return {};
}

}  // namespace quillory
