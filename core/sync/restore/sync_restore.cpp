#include "core/sync/restore/sync_restore.h"

#include <sqlite3.h>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

namespace {

Status table_exists_then(Connection& c, std::string_view table, std::string_view sql) {
  auto exists = core_result(query_row(c, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)",
                                      {table}, rows::bool0));
  if (!exists) return fail(std::move(exists.error()));
  if (!*exists) return {};
  return exec(c, sql, {});
}

std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) out += ", ";
    out += "?" + std::to_string(i);
  }
  return out;
}

Status write_table(Connection& c, const SyncTableColumns& t, const std::vector<SqlRow>& rows) {
  const std::string table(t.table);
  QUILLORY_TRY(exec(c, "DELETE FROM " + table, {}));
  const std::size_t n = sync_table_column_count(t);
  const std::string head = "INSERT INTO " + table + " (" + std::string(t.columns) + ") ";
  std::string sql;
  if (table == "sync_blob") {
    sql = head + "SELECT " + placeholders(n) + " WHERE EXISTS (SELECT 1 FROM stacks WHERE id = ?1 AND sync <> 'off')";
  } else if (table == "sync_stack") {
    sql = head + "SELECT " + placeholders(n) + " WHERE EXISTS (SELECT 1 FROM stacks WHERE id = ?1)";
  } else {
    sql = head + "VALUES (" + placeholders(n) + ")";
  }
  for (const auto& row : rows) {
    // A row of the wrong width fails its binding, which rolls everything back.
    QUILLORY_TRY(exec(c, sql, Params(row)));
  }
  return {};
}

// Sealed notes of synced stacks whose body this PC stamped after the last
// version the drive has of it: their bodies go out again.
Status queue_unsynced_sealed(Connection& c, const std::string& device) {
  struct Sealed {
    std::string note, stack;
    std::optional<Stamp> stamp;
  };
  auto rows = core_result(query_rows(
      c,
      "SELECT n.id, n.stack_id, n.body_stamp FROM notes n JOIN vault_entries v ON v.note_id = n.id JOIN sync_stack ss "
      "ON ss.stack_id = n.stack_id",
      {}, [](const Row& r) -> SqlResult<Sealed> {
        auto id = r.text(0);
        if (!id) return sql_fail(std::move(id.error()));
        auto stack = r.text(1);
        if (!stack) return sql_fail(std::move(stack.error()));
        auto stamp = r.lenient_text(2);
        if (!stamp) return sql_fail(std::move(stamp.error()));
        return Sealed{std::move(*id), std::move(*stack), *stamp ? stamp_from_json(**stamp) : std::nullopt};
      }));
  if (!rows) return fail(std::move(rows.error()));
  for (const auto& s : *rows) {
    if (!s.stamp || s.stamp->device != device) continue;
    auto base = sync_note_base_read(c, s.note);
    if (!base) return fail(std::move(base.error()));
    if (*base) {
      const auto it = (*base)->vv.find(s.stamp->device);
      if (it != (*base)->vv.end() && it->second >= s.stamp->hlc) continue;
    } else {
      auto known = sync_note_exists(c, s.stack, s.note);
      if (!known) return fail(std::move(known.error()));
      if (*known) continue;
    }
    QUILLORY_TRY(change_log_insert(c, s.note, s.stack, ChangeOp::upsert, 1, s.stamp->device, s.stamp->hlc));
  }
  return {};
}

}  // namespace

Status sync_forget_on_restore(const std::filesystem::path& database) {
  auto conn = Connection::open(database.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  if (!conn) return fail(core_error_from_sqlite(std::move(conn.error())));
  if (auto s = conn->execute_batch("PRAGMA secure_delete = ON"); !s) return fail(core_error_from_sqlite(std::move(s.error())));
  if (auto s = conn->begin_immediate(); !s) return fail(core_error_from_sqlite(std::move(s.error())));
  auto body = [&]() -> Status {
    QUILLORY_TRY(exec(*conn, "DELETE FROM settings WHERE key IN (?1, ?2)", {"device_id", "machine_tag"}));
    QUILLORY_TRY(table_exists_then(*conn, "sync_stack", "DELETE FROM sync_stack"));
    return table_exists_then(*conn, "sync_note", "UPDATE sync_note SET file_ref = NULL");
  }();
  if (!body) {
    (void)conn->rollback();
    return body;
  }
  if (auto s = conn->commit(); !s) {
    (void)conn->rollback();
    return fail(core_error_from_sqlite(std::move(s.error())));
  }
  return {};
}

Status sync_reset_after_restore(Store& store, const SyncStateSnapshot& snap) {
  auto done = store_write(store, [&](Connection& c) -> Status {
    for (const auto& [key, json] : snap.settings) {
      if (json) {
        QUILLORY_TRY(exec(c,
                          "INSERT INTO settings (key, json) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET json = "
                          "excluded.json",
                          {key, *json}));
      } else {
        QUILLORY_TRY(exec(c, "DELETE FROM settings WHERE key = ?1", {key}));
      }
    }
    if (snap.clock) {
      auto restored = clock_load(c);
      if (!restored) return fail(std::move(restored.error()));
      if (!*restored || **restored < *snap.clock) QUILLORY_TRY(clock_save(c, *snap.clock));
    }
    QUILLORY_TRY(exec(c, "UPDATE stacks SET sync = 'off'", {}));
    for (const auto& [id, sync] : snap.stack_modes) {
      QUILLORY_TRY(exec(c, "UPDATE stacks SET sync = ?2 WHERE id = ?1", {id, sync}));
    }
    for (std::size_t i = 0; i < std::size(kSyncSnapshotTables); ++i) {
      static const std::vector<SqlRow> none;
      QUILLORY_TRY(write_table(c, kSyncSnapshotTables[i], i < snap.tables.size() ? snap.tables[i] : none));
    }
    QUILLORY_TRY(exec(c, "DELETE FROM change_log", {}));
    for (const auto& row : snap.change_rows) {
      QUILLORY_TRY(exec(c,
                        "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) SELECT ?1, "
                        "?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM notes WHERE id = ?1) AND EXISTS (SELECT 1 "
                        "FROM stacks WHERE id = ?2)",
                        Params(row)));
    }
    QUILLORY_TRY(exec(c, "DELETE FROM sync_held", {}));
    QUILLORY_TRY(exec(c, "UPDATE sync_stack SET recover = ?1", {"catch_up"}));
    return queue_unsynced_sealed(c, snap.device);
  });
  if (!done) return done;
  store.replace_device_id(snap.device);
  return {};
}

}  // namespace quillory
