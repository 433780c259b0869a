// The sync worker's schedule: when each drive runs and when the sync panel's
// drive listing is refreshed. Owned by the worker thread alone; these are pure
// functions over it, fed with instants from the WorkerClock, so the schedule
// never reads the system clock itself.
//
// A stacks run starts 5 s after the last change and at most 30 s after the
// first change of a burst; while the main window exists synced stacks run
// again 300 s after each run, otherwise at each background tick; a failing
// drive is retried after 60, 120 and 240 s, then only on its next trigger.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "desktop/sync_worker/sync_message.h"
#include "desktop/sync_worker/sync_worker_status.h"

namespace quillory::desktop {

using WorkerInstant = std::chrono::steady_clock::time_point;
using std::chrono::seconds;

inline constexpr seconds kDebounceQuiet{5};
inline constexpr seconds kDebounceMax{30};
inline constexpr seconds kPeriodic{300};
inline constexpr std::array<seconds, 3> kBackoff = {seconds{60}, seconds{120}, seconds{240}};

enum class SlotKind : std::uint8_t { ready, backoff, rate_limited, sign_in_needed, too_new };

struct DriveSlot {
  SlotKind kind = SlotKind::ready;
  std::uint32_t failures = 0;        // backoff
  std::optional<WorkerInstant> at;   // backoff: the retry instant; rate_limited: until
  bool operator==(const DriveSlot&) const = default;
};

struct ScheduleState {
  std::optional<WorkerInstant> first_change;
  WorkerInstant last_change{};
  std::optional<WorkerInstant> periodic;
  std::array<DriveSlot, kDriveCount> slots{};
  std::array<bool, kDriveCount> due{true, true};  // the first tick runs both drives
  bool main_window = false;
  std::optional<WorkerInstant> panel_deadline;
  std::array<std::optional<WorkerInstant>, kDriveCount> listing_throttle{};
  std::uint32_t panel_failures = 0;
  std::array<bool, kDriveCount> panel_drives{};
  bool panel_open = false;
  bool listing_requested = false;
};

// Applies one message; `Stop` answers true (the caller sets its stop flag).
bool schedule_on_message(ScheduleState& s, SyncMessage m, WorkerInstant now);
// The expiry step: due debounce, periodic and slot waits become due drives.
void schedule_expire(ScheduleState& s, WorkerInstant now);
[[nodiscard]] bool schedule_runnable(const ScheduleState& s, Drive d);
[[nodiscard]] bool schedule_any_runnable(const ScheduleState& s);
// The wait's deadline: now when a drive is runnable, else the earliest
// pending instant; none when nothing is pending.
[[nodiscard]] std::optional<WorkerInstant> schedule_deadline(const ScheduleState& s, WorkerInstant now);
// The drive failed (offline): 60, 120, 240 s, then no retry instant.
void schedule_backoff(DriveSlot& slot, WorkerInstant now);
// A stopped run: the debounce starts again.
void schedule_restart_debounce(ScheduleState& s, WorkerInstant now);
// After a listing check: the next panel refresh for the drives that failed or
// were held back (none clears it). `failed` raises the failures count.
void schedule_panel_next(ScheduleState& s, WorkerInstant now, std::array<bool, kDriveCount> again, bool failed);

}  // namespace quillory::desktop
