#include "core/store/notes/claude_text_refresh.h"

#include <optional>
#include <string>

#include "core/body/claude/claude_text.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kRead =
    "SELECT n.kind, b.html FROM notes n JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1";
constexpr std::string_view kStore = "UPDATE bodies SET claude_text = ?1, claude_mask = ?2 WHERE note_id = ?3";

struct Stored {
  Kind kind = Kind::note;
  std::string html;
};

}  // namespace

Status claude_text_refresh_note(Connection& conn, std::string_view note_id, const PreparedBody* prepared) {
  auto stored = absent_if_no_row(query_row(conn, kRead, {note_id}, [](const Row& r) -> SqlResult<Stored> {
    auto kind = column_kind(r, 0);
    if (!kind) return sql_fail(std::move(kind.error()));
    auto html = r.text(1);
    if (!html) return sql_fail(std::move(html.error()));
    return Stored{*kind, std::move(*html)};
  }));
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return {};
  // The text of a secret note is the Vault's label of it, which only the
  // Vault can make; until then it stays out of date and Claude sees nothing.
  if ((*stored)->kind == Kind::secret) return {};

  ClaudeText text;
  if (prepared != nullptr && prepared->claude && prepared->html == (*stored)->html) {
    text = *prepared->claude;
  } else {
    text = body_claude_text((*stored)->html);
  }
  auto stored_text = execute(conn, kStore, {text.text, text.mask, note_id});
  if (!stored_text) return fail(core_error_from_sqlite(std::move(stored_text.error())));
  return {};
}

}  // namespace quillory
