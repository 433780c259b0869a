/*
 * Lists the ids of a stack's shown, live notes through a single store read, with the id as second
 * sort key so that equal creation times keep a fixed order.
 */
#include "core/store/notes/note_reads.h"

#include "core/store/import_pending.h"
#include "core/store/query.h"

namespace quillory {

Result<std::vector<std::string>> store_read_stack_note_ids(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    return core_result(query_rows(c,
                                  "SELECT id FROM notes WHERE stack_id=?1 AND archived_at IS NULL AND deleted_at IS "
                                  "NULL AND " QUILLORY_NOTE_SHOWN("notes") " ORDER BY created_at,id",
                                  {stack_id}, rows::text0));
  });
}

}  // namespace quillory
