#include "core/sync/cycle/pull_reads.h"

#include "core/store/query.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

Result<std::set<std::string>> sync_pending_note_bases(const Store& store, std::string_view stack_id,
                                                      const FetchList& list) {
  std::set<std::string> covered;
  if (list.empty()) return covered;
  return store_read(store, [&](Connection& conn) -> Result<std::set<std::string>> {
    auto marked = change_log_pending_note_ids(conn, stack_id);
    if (!marked) return fail(std::move(marked.error()));
    for (const auto& [id, item] : list) {
      if (!item.listed || marked->contains(id)) continue;
      auto base = sync_note_base_read(conn, id);
      if (!base) return fail(std::move(base.error()));
      if (*base && version_vector_covers((*base)->vv, item.vv)) covered.insert(id);
    }
    return covered;
  });
}

Result<std::vector<std::pair<std::string, OwnFile>>> sync_note_file_refs(const Store& store,
                                                                        std::string_view stack_id) {
  return store_read(store, [&](Connection& conn) -> Result<std::vector<std::pair<std::string, OwnFile>>> {
    std::vector<std::pair<std::string, OwnFile>> out;
    auto read = query_each(conn,
                           "SELECT note_id, file_ref FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL "
                           "ORDER BY note_id",
                           {stack_id}, [&](const Row& r) -> SqlStatus {
                             auto id = r.text(0);
                             if (!id) return sql_fail(std::move(id.error()));
                             auto ref = r.lenient_text(1);
                             if (!ref) return sql_fail(std::move(ref.error()));
                             if (!*ref) return {};
                             if (auto entry = own_file_entry_from_row(*id, **ref)) out.push_back(std::move(*entry));
                             return {};
                           });
    if (!read) return fail(core_error_from_sqlite(std::move(read.error())));
    return out;
  });
}

}  // namespace quillory
