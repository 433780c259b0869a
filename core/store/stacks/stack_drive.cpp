/*
 * Brings a stack that another PC published into the local stacks table, and switches sync off for
 * the stacks of one drive. Adding checks the plain inputs before it opens a transaction, then does
 * the clock, the old sync rows and the new row inside a single store_write. Turning off works in
 * rounds: read the drive's ids, take their stack locks, write for the locked ids alone, then look
 * again until no stack is left or the passes run out.
 */
#include "core/store/stacks/sync_stack_changes.h"
#include "core/store/stacks/stack_drive.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "core/themes/ids/theme_ids.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

// Bounds the loop in stacks_turn_off_drive, so stacks that keep being switched back to the drive
// cannot hold it there forever.
constexpr int kTurnOffPasses = 8;

}  // namespace

Result<Stack> stack_join_from_drive(Connection& conn, const DriveStackRecord& ds, std::string_view trimmed_name,
                                    StackSync drive) {
  // This comes before the clock and the sync rows are touched, so refusing a duplicate leaves both
  // as they were.
  QUILLORY_TRY_ASSIGN(auto taken, store_stack_exists(conn, ds.id));
  if (taken) return fail(CoreError(ErrorCode::stack_already_here));

  // Every stamp present is observed before the tick below, so `now` comes out later than all of
  // them, even when the listing's PC runs ahead. The theme's stamp counts here even if the theme
  // itself is dropped further down.
  for (const auto* stamp : {&ds.name.stamp, &ds.color.stamp, &ds.theme.stamp, &ds.view.stamp, &ds.claude.stamp}) {
    if (!*stamp) continue;
    QUILLORY_TRY(clock_observe(conn, (*stamp)->hlc));
  }
  QUILLORY_TRY(sync_stack_forget(conn, ds.id));
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto max_sort, stacks_max_sort(conn));

  // Another PC's theme is kept only when it is a well-formed id; its stamp goes
  // with it, so this PC holds no stamp for a value it did not take.
  const bool theme_ok = ds.theme.value && theme_id_is_valid(*ds.theme.value);
  // Where the stack came from is the first PC that published a display name;
  // an unnamed PC's entry is only a fragment of its id.
  std::optional<std::string> added_from;
  if (auto named = std::ranges::find_if(ds.devices, &DriveStackDevice::named); named != ds.devices.end()) {
    added_from = named->name;
  }
  std::optional<std::string> color;
  if (ds.color.value) color = std::string(enum_name(*ds.color.value));

  // ?8 fills both created_at and modified_at. With a highest sort of 7 the new stack gets 8.0.
  QUILLORY_TRY(
      exec(conn,
           "INSERT INTO stacks (id, name, color, sort, theme, view, sync, filters, created_at, modified_at, "
           "name_stamp, color_stamp, theme_stamp, view_stamp, added_from, claude, claude_stamp) VALUES (?1, "
           "?2, ?3, ?4, ?5, ?6, ?7, '{}', ?8, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
           {ds.id, trimmed_name, color, max_sort + 1.0, theme_ok ? ds.theme.value : std::optional<std::string>(),
            enum_name(ds.view.value), enum_name(drive), time_format_stamp(now), stamp_to_column_text(ds.name.stamp),
            stamp_to_column_text(ds.color.stamp),
            theme_ok ? stamp_to_column_text(ds.theme.stamp) : std::optional<std::string>(),
            stamp_to_column_text(ds.view.stamp), added_from, std::int64_t{ds.claude.value ? 1 : 0},
            stamp_to_column_text(ds.claude.stamp)}));
  // Reading the row back gives the caller the stack as later reads will see it, with its theme id
  // normalized by stack_from_row.
  return store_stack_get(conn, ds.id);
}

Result<Stack> store_stack_add_from_drive(const Store& store, const DriveStackRecord& drive_stack, StackSync drive) {
  if (drive == StackSync::off) return fail(CoreError::invalid_input("a stack added from a drive syncs to it"));
  if (!ulid_text_is_valid(drive_stack.id)) return fail(CoreError::invalid_input("a stack's id is an id"));
  const std::string name(text_trim_white_space(drive_stack.name.value));
  if (name.empty()) return fail(CoreError::invalid_input("a stack needs a name"));
  return store_write(store, [&](Connection& c) { return stack_join_from_drive(c, drive_stack, name, drive); });
}

Result<std::uint32_t> store_write_stacks_sync_off(const Store& store, StackSync drive,
                                                  std::span<const std::string> locked_ids) {
  return store_write(store, [&](Connection& conn) -> Result<std::uint32_t> {
    // The ids are read again inside the transaction, so a stack that left the drive after its lock
    // was taken is not touched.
    QUILLORY_TRY_ASSIGN(auto ids, stacks_ids_by_sync(conn, drive));
    StackPatch off;
    off.sync = StackSync::off;
    std::uint32_t count = 0;
    for (const auto& id : ids) {
      // A stack that joined the drive after the caller listed it has no lock held for it and must
      // wait for the next pass.
      if (std::ranges::find(locked_ids, id) == locked_ids.end()) continue;
      QUILLORY_TRY(store_stack_update(conn, store.device_id(), std::nullopt, id, off));
      ++count;
    }
    return count;
  });
}

Result<std::uint32_t> stacks_turn_off_drive(const Store& store, StackSync drive) {
  if (drive == StackSync::off) {
    return fail(CoreError::invalid_input("turning off a drive's stacks needs a drive"));
  }
  std::uint32_t total = 0;
  for (int pass = 0; pass < kTurnOffPasses; ++pass) {
    // This read ends before any stack lock is waited for, which keeps the connection lock last in
    // the lock order.
    QUILLORY_TRY_ASSIGN(auto ids, store_read(store, [&](Connection& c) { return stacks_ids_by_sync(c, drive); }));
    if (ids.empty()) break;
    // `locks` is declared before `held` so that it is destroyed after it: each lock object is
    // still alive when its unique_lock releases it.
    std::vector<std::shared_ptr<StackLock>> locks;
    std::vector<std::unique_lock<StackLock>> held;
    locks.reserve(ids.size());
    held.reserve(ids.size());
    for (const auto& id : ids) {
      locks.push_back(store_stack_lock(store, id));
      held.emplace_back(*locks.back());
    }
    auto count = store_write_stacks_sync_off(store, drive, ids);
    // The locks go before the next pass takes its own, and before an error is answered.
    held.clear();
    if (!count) return fail(std::move(count.error()));
    total += *count;
  }
  return total;
}

}  // namespace quillory
