/*
 * Counts the held rows whose note is in the given stack; the join with notes leaves out rows of
 * notes that no longer exist, and no match gives 0.
 */
#include "core/sync/sync_held_count.h"

#include "core/store/query.h"

namespace quillory {

Result<std::uint64_t> sync_stack_held_count(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<std::uint64_t> {
    QUILLORY_TRY_ASSIGN(auto n, core_result(query_row(
                                    c, "SELECT count(*) FROM sync_held h JOIN notes n ON n.id = h.note_id "
                                       "WHERE n.stack_id = ?1",
                                    {stack_id}, rows::i64_0)));
    return static_cast<std::uint64_t>(n);
  });
}

}  // namespace quillory
