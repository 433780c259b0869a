// Stacks and the cloud drives: adding a stack that another PC published on a
// drive, and turning sync off for every stack of one drive (signing out).
//
// What comes from the drive was written by another PC, so it is checked by
// the same rules as local input before it is stored: the id must be 26 ULID
// characters (either case), the name is trimmed and must not be empty, and a
// theme id that breaks the theme-id rule is not kept (the stack then uses the
// application theme).
//
// Lock order: turning a drive off takes the per-stack locks of that drive's
// stacks, in tab order, before the connection lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/records/stack_record.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// One property of a drive stack with the stamp of its last change, if any.
template <class T>
struct DriveStamped {
  T value{};
  std::optional<Stamp> stamp;
};

// A PC that publishes a drive stack: its device id, and its display name (or,
// when it has none, the end of its id, `named` false).
struct DriveStackDevice {
  std::string id;
  std::string name;
  bool named = false;
};

// A stack as the PCs that sync it published it on a drive; `devices` newest
// writer first. The stack records the first named device's name as where it came from.
struct DriveStackRecord {
  std::string id;
  DriveStamped<std::string> name;
  DriveStamped<std::optional<PaperColor>> color;
  DriveStamped<std::optional<std::string>> theme;
  DriveStamped<StackView> view;
  DriveStamped<bool> claude;
  std::vector<DriveStackDevice> devices;
  std::uint32_t notes = 0;
};

// Inside the caller's write transaction: `stack_already_here` when the id is
// taken (archived stacks too); otherwise folds the listing's stamps into the
// clock, drops sync bookkeeping left under the id, and inserts the stack last
// in the tab order, syncing to `drive`, with "{}" filters.
[[nodiscard]] Result<Stack> stack_join_from_drive(Connection& conn, const DriveStackRecord& drive_stack,
                                                  std::string_view trimmed_name, StackSync drive);

// Checks the drive, the id and the name, then joins in one write transaction.
[[nodiscard]] Result<Stack> store_stack_add_from_drive(const Store& store, const DriveStackRecord& drive_stack,
                                                       StackSync drive);

// One write transaction: of the stacks that sync with `drive` now, those named
// in `locked_ids` (whose locks the caller holds) are turned off; answers how many.
[[nodiscard]] Result<std::uint32_t> store_write_stacks_sync_off(const Store& store, StackSync drive,
                                                                std::span<const std::string> locked_ids);

// Turns off every stack of `drive`, in at most 8 passes (a stack switched to
// the drive during one pass is caught by the next); answers the total.
[[nodiscard]] Result<std::uint32_t> stacks_turn_off_drive(const Store& store, StackSync drive);

}  // namespace quillory
