#include "core/sync/cycle/stack_order.h"

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/stack_merge.h"
#include "core/sync/stamped.h"

namespace quillory {

namespace {

constexpr std::string_view kLive = "deleted_at IS NULL AND archived_at IS NULL";

bool same_stamp(const std::optional<Stamp>& a, const std::optional<Stamp>& b) {
  return (!a && !b) || (a && b && stamp_eq(*a, *b));
}

}  // namespace

Result<OrderFile> sync_stack_order_read(Connection& conn, std::string_view stack_id) {
  auto stamp = error_if_no_row(query_row(conn, "SELECT order_stamp FROM stacks WHERE id = ?1", {stack_id},
                                         [](const Row& r) { return r.lenient_text(0); }),
                               CoreError::not_found());
  if (!stamp) return fail(std::move(stamp.error()));
  OrderFile out;
  if (*stamp) out.stamp = stamp_from_json(**stamp);
  auto done = query_each(conn,
                         "SELECT id, pinned FROM notes WHERE stack_id = ?1 AND deleted_at IS NULL AND archived_at IS "
                         "NULL ORDER BY manual_rank, created_at DESC, id DESC",
                         {stack_id}, [&out](const Row& r) -> SqlStatus {
                           auto id = r.text(0);
                           if (!id) return sql_fail(std::move(id.error()));
                           auto pinned = r.i64(1);
                           if (!pinned) return sql_fail(std::move(pinned.error()));
                           (*pinned != 0 ? out.pinned : out.manual).push_back(std::move(*id));
                           return {};
                         });
  if (!done) return fail(core_error_from_sqlite(std::move(done.error())));
  return out;
}

Result<OrderFile> store_read_stack_order(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) { return sync_stack_order_read(c, stack_id); });
}

namespace {

// Ranks the live notes of the stack as `order` names them (0 for the others)
// and keeps its places for the notes that come in later, which take theirs
// through the schema's triggers.
Status write_ranks_and_places(Connection& c, const OrderFile& order, std::string_view stack_id) {
  static const std::string reset = "UPDATE notes SET manual_rank = 0 WHERE stack_id = ?1 AND " + std::string(kLive);
  static const std::string rank =
      "UPDATE notes SET manual_rank = ?1 WHERE id = ?2 AND stack_id = ?3 AND " + std::string(kLive);
  QUILLORY_TRY(exec(c, reset, {stack_id}));
  QUILLORY_TRY(exec(c, "DELETE FROM sync_order_place WHERE stack_id = ?1", {stack_id}));
  std::int64_t counter = 1;
  for (const auto* list : {&order.pinned, &order.manual}) {
    for (const auto& id : *list) {
      QUILLORY_TRY(exec(c, rank, {counter, id, stack_id}));
      QUILLORY_TRY(exec(c,
                        "INSERT INTO sync_order_place (stack_id, note_id, place) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT(stack_id, note_id) DO UPDATE SET place = excluded.place",
                        {stack_id, id, counter}));
      ++counter;
    }
  }
  return {};
}

}  // namespace

Result<bool> sync_stack_order_apply(const Store& store, const OrderFile& remote, std::string_view stack_id) {
  return store_write(store, [&](Connection& c) -> Result<bool> {
    if (remote.stamp) QUILLORY_TRY(clock_observe(c, remote.stamp->hlc));
    auto local = sync_stack_order_read(c, stack_id);
    if (!local) return fail(std::move(local.error()));
    const OrderFile& merged = merge_order_files(*local, remote);
    if (same_stamp(merged.stamp, local->stamp)) return false;
    QUILLORY_TRY(write_ranks_and_places(c, merged, stack_id));
    QUILLORY_TRY(exec(c, "UPDATE stacks SET order_stamp = ?1 WHERE id = ?2",
                      {stamp_to_column_text(merged.stamp), stack_id}));
    return true;
  });
}

Result<OrderFile> sync_stack_order_settle_own(const Store& store, std::string_view stack_id) {
  return store_write(store, [&](Connection& c) -> Result<OrderFile> {
    auto order = sync_stack_order_read(c, stack_id);
    if (!order) return order;
    QUILLORY_TRY(write_ranks_and_places(c, *order, stack_id));
    return order;
  });
}

}  // namespace quillory
