// Due reminders: while reminders are on in the detection settings, every
// to-do whose due time has come is announced by one system notification
// ("A to-do is due", "Open Quillory to check your due notes."; it names no
// note), once per due time, whether or not a window is open.
//
//   auto reminders = reminders_start(handle);   // registered as Reminders for the exit
//   ...
//   reminders_stop(*reminders);                 // at exit
//
// One task on the async runtime: a pass on the blocking pool announces at
// most one due to-do and reads the next due time; the task then sleeps until
// that time (at most 60 s, so a changed system clock is noticed within a
// minute) or until a "data-changed" of notes, stacks, settings or the Vault,
// and passes again. With nothing pending it sleeps until such a change. n
// to-dos due at once give n notifications in quick succession, earliest due
// first, then by note id. What was announced is kept only in the store, so a
// restart announces nothing twice. Without AppState a pass answers no next
// time and the task waits for a change.
//
// Threads: `reminders_start`/`reminders_stop` from any thread; passes run on
// the blocking pool, one at a time; the listener only signals.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/time/time.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/jobs/task_waker.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogReminders = "quillory_desktop_lib::reminders";
inline constexpr std::string_view kReminderTitle = "A to-do is due";
inline constexpr std::string_view kReminderBody = "Open Quillory to check your due notes.";
inline constexpr auto kReminderLongestSleep = std::chrono::seconds(60);

// The running task and its "data-changed" listener, kept for the exit.
struct Reminders {
  std::shared_ptr<TaskWaker> task;
  std::weak_ptr<EventSink> sink;
  std::uint64_t listener = 0;
};

[[nodiscard]] std::shared_ptr<Reminders> reminders_start(const std::shared_ptr<AppHandle>& handle);
// Ends the task (a pass in progress finishes) and removes the listener.
void reminders_stop(Reminders& reminders);

// Whether a "data-changed" payload names an area that can change what is due.
[[nodiscard]] bool reminders_wakes_on(std::string_view payload_json);

// One due check: claims the next due to-do and shows its notification.
void reminders_check_due(const AppHandle& handle, AppState& app, Timestamp now);
// One pass: the due check, then the next due time (a failed read counts as
// none); none without AppState.
[[nodiscard]] std::optional<Timestamp> reminders_task_step(const AppHandle& handle, Timestamp now);
// How long the task sleeps before the pass after one that answered `next`.
[[nodiscard]] std::chrono::milliseconds reminders_sleep_for(Timestamp next, Timestamp now);

}  // namespace quillory::desktop
