/*
 * Looks a path key up in import_files with one EXISTS query, so an unknown path answers false and
 * is no error.
 */
#include "core/store/notes/import_file_reads.h"

#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

Result<bool> store_read_is_import_source(const Store& store, std::string_view path_key) {
  return store_read(store, [&](Connection& c) {
    return core_result(query_row_exists_by_text(c, "SELECT EXISTS(SELECT 1 FROM import_files WHERE path=?1)", path_key));
  });
}

}  // namespace quillory
