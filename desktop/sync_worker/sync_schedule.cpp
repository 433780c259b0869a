/*
 * Works out when each drive may sync, from the state and the time it is given; it reads no clock
 * and does not wait. Messages and passed deadlines raise due flags, and a drive is runnable when
 * its flag is up and its slot allows it. Expiry has to be applied before asking what is runnable,
 * since that is what turns a passed time into a due flag. Nothing here lowers a due flag.
 */
#include "desktop/sync_worker/sync_schedule.h"

#include <algorithm>

namespace quillory::desktop {

namespace {

Drive payload_drive(std::uint8_t payload) { return payload == 1 ? Drive::onedrive : Drive::drive; }

WorkerInstant debounce_deadline(const ScheduleState& s) {
  // Needs a first change to be set. Each new change moves the quiet end later, but the limit
  // counted from the first change does not move, so steady editing cannot put the sync off for
  // good.
  return std::min(s.last_change + kDebounceQuiet, *s.first_change + kDebounceMax);
}

void earliest(std::optional<WorkerInstant>& into, std::optional<WorkerInstant> candidate) {
  if (candidate && (!into || *candidate < *into)) into = candidate;
}

}  // namespace

bool schedule_on_message(ScheduleState& s, SyncMessage m, WorkerInstant now) {
  switch (m.kind) {
    case SyncMessageKind::changed:
      if (!s.first_change) s.first_change = now;
      s.last_change = now;
      return false;
    case SyncMessageKind::sync_now:
      s.due = {true, true};
      for (auto& slot : s.slots) {
        // Only a backoff is forgiven: a rate-limited or signed-out drive becomes due but stays
        // blocked by its slot.
        if (slot.kind == SlotKind::backoff) slot = DriveSlot{};
      }
      return false;
    case SyncMessageKind::tick:
      if (!s.main_window) s.due = {true, true};
      return false;
    case SyncMessageKind::main_window: {
      const bool open = m.payload != 0;
      s.main_window = open;
      // Closing the window also closes the panel and drops its listing request; opening it turns
      // neither on.
      s.panel_open = s.panel_open && open;
      s.listing_requested = s.listing_requested && open;
      return false;
    }
    case SyncMessageKind::connected: {
      const auto i = drive_index(payload_drive(m.payload));
      if (s.slots[i].kind == SlotKind::sign_in_needed) s.slots[i] = DriveSlot{};
      s.due[i] = true;
      s.listing_requested = s.listing_requested || s.panel_open;
      s.listing_throttle[i].reset();
      return false;
    }
    case SyncMessageKind::panel:
      s.panel_open = m.payload != 0;
      s.listing_requested = s.panel_open;
      return false;
    case SyncMessageKind::answered:
      s.due[drive_index(payload_drive(m.payload))] = true;
      return false;
    case SyncMessageKind::stop:
      return true;
  }
  return false;
}

void schedule_expire(ScheduleState& s, WorkerInstant now) {
  if (s.first_change && now >= debounce_deadline(s)) {
    s.first_change.reset();
    s.due = {true, true};
  }
  if (s.main_window && s.periodic && now >= *s.periodic) {
    s.periodic.reset();
    s.due = {true, true};
  }
  for (std::size_t i = 0; i < kDriveCount; ++i) {
    auto& slot = s.slots[i];
    if (slot.kind == SlotKind::backoff && slot.at && *slot.at <= now) {
      // Only the time is cleared. The slot keeps its kind and failure count, so another failure
      // gets the next, not the first, wait.
      slot.at.reset();
      s.due[i] = true;
    } else if (slot.kind == SlotKind::rate_limited && slot.at && *slot.at <= now) {
      slot = DriveSlot{};
      s.due[i] = true;
    }
  }
}

bool schedule_runnable(const ScheduleState& s, Drive d) {
  const auto i = drive_index(d);
  const auto& slot = s.slots[i];
  return s.due[i] && (slot.kind == SlotKind::ready || (slot.kind == SlotKind::backoff && !slot.at));
}

bool schedule_any_runnable(const ScheduleState& s) {
  return schedule_runnable(s, Drive::drive) || schedule_runnable(s, Drive::onedrive);
}

std::optional<WorkerInstant> schedule_deadline(const ScheduleState& s, WorkerInstant now) {
  std::optional<WorkerInstant> deadline;
  if (schedule_any_runnable(s)) {
    deadline = now;
  } else {
    if (s.first_change) earliest(deadline, debounce_deadline(s));
    if (s.main_window) earliest(deadline, s.periodic);
    for (const auto& slot : s.slots) {
      // A drive that needs sign-in adds no deadline, as it is the connected message that frees it.
      if (slot.kind == SlotKind::backoff || slot.kind == SlotKind::rate_limited) earliest(deadline, slot.at);
    }
  }
  if (s.panel_open) earliest(deadline, s.panel_deadline);
  return deadline;
}

void schedule_backoff(DriveSlot& slot, WorkerInstant now) {
  // Counted before the slot is overwritten on the next line, which would lose the old number.
  const std::uint32_t failures = slot.kind == SlotKind::backoff ? slot.failures + 1 : 1;
  slot = DriveSlot{SlotKind::backoff, failures, std::nullopt};
  // The first failure takes entry 0. Past the table's end no time is set, so no deadline raises
  // the drive's due flag again and something else, such as a change, has to.
  if (failures <= kBackoff.size()) slot.at = now + kBackoff[failures - 1];
}

void schedule_restart_debounce(ScheduleState& s, WorkerInstant now) {
  if (!s.first_change) s.first_change = now;
  s.last_change = now;
}

void schedule_panel_next(ScheduleState& s, WorkerInstant now, std::array<bool, kDriveCount> again, bool failed) {
  const bool any = again[0] || again[1];
  if (!s.panel_open || !any) {
    s.panel_deadline.reset();
    s.panel_drives = {};
    s.panel_failures = 0;
    return;
  }
  static constexpr std::array<seconds, 4> kPanel = {seconds{60}, seconds{120}, seconds{240}, seconds{300}};
  // No earlier failures give 60 seconds, one 120, two 240, three or more 300. The count rises only
  // at the end, so a first failure still waits 60.
  const seconds period = kPanel[std::min<std::size_t>(s.panel_failures, kPanel.size() - 1)];
  std::optional<WorkerInstant> deadline;
  for (std::size_t i = 0; i < kDriveCount; ++i) {
    if (!again[i]) continue;
    WorkerInstant at = now + period;
    // A throttle ending 90 seconds from now beats a period of 60, while one ending in 30 changes
    // nothing.
    if (s.listing_throttle[i] && *s.listing_throttle[i] > at) at = *s.listing_throttle[i];
    earliest(deadline, at);
  }
  s.panel_deadline = deadline;
  s.panel_drives = again;
  if (failed) ++s.panel_failures;
}

}  // namespace quillory::desktop
