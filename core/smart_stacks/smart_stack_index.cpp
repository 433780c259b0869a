/*
 * Answers a smart stack's notes in one pass under the store's read call: the id is looked up in
 * the stored list, its period becomes two instants, and both go with the tag into a single
 * statement. A failure at any step ends the query with that error.
 */
#include "core/smart_stacks/smart_stack_index.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/smart_stacks/smart_period.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/query.h"

namespace quillory {

namespace {

std::string index_sql(StreamFilter filter, StreamSort sort) {
  std::string sql =
      "SELECT n.id,n.created_at,n.pinned,n.kind,n.color FROM notes n JOIN stacks s ON s.id=n.stack_id WHERE "
      "s.archived_at IS NULL AND ";
  sql += stream_filter_sql(filter);
  sql += " AND ";
  sql += stream_tag_sql("?3");
  // An unbound side is switched off by its NULL test, so "anytime" passes every date; the end is
  // exclusive.
  sql += " AND (?1 IS NULL OR n.created_at >= ?1) AND (?2 IS NULL OR n.created_at < ?2) ORDER BY ";
  sql += stream_order_sql(filter, sort);
  return sql;
}

}  // namespace

Result<SmartStackIndex> smart_stack_index_query(const Store& store, std::string_view id, const DateTime& now) {
  return store_read(store, [&](Connection& conn) -> Result<SmartStackIndex> {
    QUILLORY_TRY_ASSIGN(auto list, smart_stacks_load(conn));
    auto found = std::ranges::find_if(list, [&](const smart_stacks::Stored& e) { return e.stack.id == id; });
    if (found == list.end()) return fail(smart_stack_invalid());
    const SmartStack& entry = found->stack;

    QUILLORY_TRY_ASSIGN(auto range, smart_period_range(entry.period, now));

    SmartStackIndex out;
    // The values must stay in the order ?1 start, ?2 end, ?3 tag that index_sql expects.
    QUILLORY_TRY(stream_rows_collect(
        conn, index_sql(entry.filter, entry.sort),
        {SqlValue(range.start), SqlValue(range.end), SqlValue(entry.tag)}, out.rows));
    out.filtered_count = static_cast<std::uint32_t>(out.rows.size());
    out.stack_count = out.filtered_count;
    out.filters = StackFilters{entry.filter, entry.sort, entry.tag};
    return out;
  });
}

}  // namespace quillory
