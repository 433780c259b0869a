/*
 * Reads and writes manual_rank, the number that orders a stack's notes by hand. The list read, the
 * single rank write and the reset share one condition for a live note, so a rank is set or cleared
 * on just the notes the list would show; note_set_manual_rank alone skips that condition.
 */
#include "core/store/notes/note_order_rows.h"

#include <utility>

#include "core/store/import_pending.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// A macro, so that it joins the neighbouring string literals at compile time.
#define QUILLORY_LIVE_NOTE "deleted_at IS NULL AND archived_at IS NULL AND " QUILLORY_NOTE_SHOWN("notes")

// Ranks 0, 0, 1 list the two zeros first, the newer of them on top, then the 1.
constexpr std::string_view kInManualOrder =
    "SELECT id, pinned FROM notes WHERE stack_id = ?1 AND " QUILLORY_LIVE_NOTE
    " ORDER BY manual_rank, created_at DESC, id DESC";
constexpr std::string_view kSetLiveRank =
    "UPDATE notes SET manual_rank = ?1 WHERE id = ?2 AND stack_id = ?3 AND " QUILLORY_LIVE_NOTE;
constexpr std::string_view kResetLiveRanks =
    "UPDATE notes SET manual_rank = 0 WHERE stack_id = ?1 AND " QUILLORY_LIVE_NOTE;

#undef QUILLORY_LIVE_NOTE

}  // namespace

Result<std::vector<OrderedNote>> notes_in_manual_order(Connection& conn, std::string_view stack_id) {
  return core_result(query_rows(conn, kInManualOrder, {stack_id}, [](const Row& r) -> SqlResult<OrderedNote> {
    QUILLORY_TRY_ASSIGN(auto id, r.text(0));
    QUILLORY_TRY_ASSIGN(const bool pinned, r.boolean(1));
    return OrderedNote{std::move(id), pinned};
  }));
}

Status note_set_manual_rank(Connection& conn, std::string_view note_id, std::int64_t rank) {
  QUILLORY_TRY(execute(conn, "UPDATE notes SET manual_rank = ?1 WHERE id = ?2", {rank, note_id}));
  return {};
}

Status note_set_live_rank_in_stack(Connection& conn, std::string_view stack_id, std::string_view note_id,
                                   std::int64_t rank) {
  // Bound in the statement's order, rank first, not in the order of the parameters.
  return exec(conn, kSetLiveRank, {rank, note_id, stack_id});
}

Status notes_reset_live_ranks(Connection& conn, std::string_view stack_id) {
  return exec(conn, kResetLiveRanks, {stack_id});
}

}  // namespace quillory
