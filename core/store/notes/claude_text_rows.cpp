#include "core/store/notes/claude_text_rows.h"

#include <utility>

#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kRead =
    "SELECT n.kind, n.created_at, b.html, CASE WHEN n.kind = 'secret' THEN b.plain_text END FROM notes n "
    "JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1";
constexpr std::string_view kStore = "UPDATE bodies SET claude_text = ?1, claude_mask = ?2 WHERE note_id = ?3";

}  // namespace

Result<std::optional<ClaudeTextSource>> claude_text_source_read(Connection& conn, std::string_view note_id) {
  return absent_if_no_row(query_row(conn, kRead, {note_id}, [](const Row& r) -> SqlResult<ClaudeTextSource> {
    QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
    QUILLORY_TRY_ASSIGN(auto created_at, r.stamp(1));
    QUILLORY_TRY_ASSIGN(auto html, r.text(2));
    QUILLORY_TRY_ASSIGN(auto plain_text, r.opt_text(3));
    return ClaudeTextSource{kind, created_at, std::move(html), std::move(plain_text.value_or(std::string()))};
  }));
}

Status body_set_claude_text(Connection& conn, std::string_view note_id, std::string_view text, std::int64_t mask) {
  QUILLORY_TRY(execute(conn, kStore, {text, mask, note_id}));
  return {};
}

}  // namespace quillory
