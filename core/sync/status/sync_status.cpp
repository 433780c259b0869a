/*
 * Runs SELECTs against the store and turns their rows into maps, a set or one snapshot struct. The
 * small reads go through read_map, which hands each row to a lambda that fills the container. The
 * snapshot read runs all its queries inside a single store_read callback and uses all_values where
 * rows are kept as raw values. A failed step leaves through the QUILLORY_TRY macros, so callers
 * get a complete answer or an error, not a half-filled container.
 */
#include "core/sync/status/sync_status.h"

#include <algorithm>
#include <limits>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"

namespace quillory {

namespace {

// `add` receives the row and the container being built, and its failure ends the read. The
// container is created inside the callback, so it is returned only after the last row was added.
template <class Map, class F>
Result<Map> read_map(const Store& store, std::string_view sql, Params params, F&& add) {
  return store_read(store, [&](Connection& c) -> Result<Map> {
    Map out;
    QUILLORY_TRY(query_each(c, sql, params, [&](const Row& r) { return add(r, out); }));
    return out;
  });
}

// Values are read by position, so `columns` has to match the number of columns that `sql` selects.
// Neither is checked against the other here.
Result<std::vector<SqlRow>> all_values(Connection& c, const std::string& sql, std::size_t columns) {
  std::vector<SqlRow> rows;
  QUILLORY_TRY_ASSIGN(auto st, c.prepare_cached(sql));
  QUILLORY_TRY(query_each(st, {}, [&](const Row& r) -> SqlStatus {
    SqlRow row;
    row.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i) {
      QUILLORY_TRY_ASSIGN(auto v, r.value(static_cast<int>(i)));
      row.push_back(std::move(v));
    }
    rows.push_back(std::move(row));
    return {};
  }));
  return rows;
}

}  // namespace

Result<std::map<std::string, Timestamp>> sync_stacks_last_pull_read(const Store& store) {
  return read_map<std::map<std::string, Timestamp>>(
      store, "SELECT stack_id, last_pull_at FROM sync_stack WHERE last_pull_at IS NOT NULL", {},
      [](const Row& r, auto& out) -> SqlStatus {
        QUILLORY_TRY_ASSIGN(auto id, r.text(0));
        QUILLORY_TRY_ASSIGN(auto at, r.lenient_stamp_text(1));
        // A stamp that yields no time is skipped without an error, so that stack is absent from
        // the map, just like one whose last_pull_at is NULL.
        if (at) out.emplace(std::move(id), *at);
        return {};
      });
}

Result<std::map<std::string, std::uint32_t>> sync_stacks_tag_counts_read(const Store& store) {
  // The inner joins mean a stack without a matching note gets no entry at all, so callers must
  // take a missing key as zero.
  return read_map<std::map<std::string, std::uint32_t>>(
      store,
      "SELECT n.stack_id, count(*) FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN note_tags nt ON nt.note_id = "
      "n.id JOIN tags t ON t.id = nt.tag_id WHERE t.name = ?1 AND s.sync <> 'off' AND n.deleted_at IS NULL AND "
      "n.archived_at IS NULL GROUP BY n.stack_id",
      {"conflict"}, [](const Row& r, auto& out) -> SqlStatus {
        QUILLORY_TRY_ASSIGN(auto id, r.text(0));
        QUILLORY_TRY_ASSIGN(auto n, r.i64(1));
        const auto cap = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
        // Clamping comes before the narrowing cast, which would otherwise wrap: 4294967296 would
        // become 0, but is stored as 4294967295.
        out.emplace(std::move(id), static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, cap)));
        return {};
      });
}

Result<std::map<std::string, std::string>> sync_stacks_added_from_read(const Store& store) {
  return read_map<std::map<std::string, std::string>>(store,
                                                      "SELECT id, added_from FROM stacks WHERE added_from IS NOT NULL",
                                                      {}, [](const Row& r, auto& out) -> SqlStatus {
                                                        QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                                        QUILLORY_TRY_ASSIGN(auto from, r.text(1));
                                                        out.emplace(std::move(id), std::move(from));
                                                        return {};
                                                      });
}

Result<std::set<std::string>> stack_ids_read(const Store& store) {
  return read_map<std::set<std::string>>(store, "SELECT id FROM stacks", {}, [](const Row& r, auto& out) -> SqlStatus {
    QUILLORY_TRY_ASSIGN(auto id, r.text(0));
    out.insert(std::move(id));
    return {};
  });
}

Result<SyncStateSnapshot> sync_pending_summary_read(const Store& store, std::string_view device_id) {
  return store_read(store, [&](Connection& c) -> Result<SyncStateSnapshot> {
    SyncStateSnapshot snap;
    // Entries follow the order of kSyncSnapshotSettings, one for each key.
    for (std::string_view key : kSyncSnapshotSettings) {
      QUILLORY_TRY_ASSIGN(auto json, settings_read_stored_text(c, key));
      snap.settings.emplace_back(std::string(key), std::move(json));
    }
    QUILLORY_TRY_ASSIGN(auto modes,
                        core_result(query_rows(c, "SELECT id, sync FROM stacks", {},
                                               [](const Row& r) -> SqlResult<std::pair<std::string, std::string>> {
                                                 QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                                 QUILLORY_TRY_ASSIGN(auto sync, r.text(1));
                                                 return std::pair(std::move(id), std::move(sync));
                                               })));
    snap.stack_modes = std::move(modes);
    // An empty table still adds its empty list of rows, which keeps snap.tables[i] paired with
    // kSyncSnapshotTables[i].
    for (const auto& t : kSyncSnapshotTables) {
      QUILLORY_TRY_ASSIGN(auto rows, all_values(c, "SELECT " + std::string(t.columns) + " FROM " + std::string(t.table),
                                                sync_table_column_count(t)));
      snap.tables.push_back(std::move(rows));
    }
    // The 6 is the number of columns named in the SELECT; change both together, along with the
    // column order noted at SyncStateSnapshot::change_rows.
    QUILLORY_TRY_ASSIGN(auto changes,
                        all_values(c,
                                   "SELECT note_id, stack_id, op, fields, modified_at, device_id FROM change_log WHERE "
                                   "fields = 0 AND stack_id IS NOT NULL",
                                   6));
    snap.change_rows = std::move(changes);
    // The device comes from the caller and is not compared with the "device_id" setting copied
    // above.
    snap.device = std::string(device_id);
    QUILLORY_TRY_ASSIGN(auto clock, clock_load(c));
    snap.clock = clock;
    return snap;
  });
}

}  // namespace quillory
