/*
 * Announces due to-dos from one coroutine that alternates between a pass and a sleep. A pass runs
 * on the blocking pool, claims at most one to-do and reads the next due time, which sets the
 * length of the sleep. A fitting "data-changed" event signals the waker and cuts the sleep short.
 * Reminders keeps the waker and the listener's number, which reminders_stop needs to end both.
 */
#include "desktop/reminders/due_reminders.h"

#include <asio/co_spawn.hpp>

#include <algorithm>
#include <exception>

#include "core/json/json_read.h"
#include "desktop/logging/log.h"
#include "desktop/platform/notifications.h"
#include "desktop/reminders/reminder_accessors.h"

namespace quillory::desktop {

namespace {

void check_failed() {
  // Below the log file's level: a failed pass is retried on the next change.
  log_info(kLogReminders, "due notification check did not complete");
}

asio::awaitable<void> reminders_task(std::shared_ptr<AppHandle> handle, std::shared_ptr<TaskWaker> waker) {
  for (;;) {
    std::optional<Timestamp> next;
    try {
      // Capturing the handle by reference works because the coroutine's frame holds it until the
      // awaited pass is over.
      next = co_await run_blocking(handle->runtime(), [&handle] { return reminders_task_step(*handle, time_now_ms()); });
    } catch (...) {
      // A pass that threw waits for the next change, quietly.
      next.reset();
    }
    std::optional<TaskWaker::Clock::time_point> deadline;
    // A due time already past gives a sleep of zero, so the next to-do due follows in the next
    // pass.
    if (next) deadline = TaskWaker::Clock::now() + reminders_sleep_for(*next, time_now_ms());
    // Without a deadline only the waker can end the wait; a false answer ends the coroutine.
    if (!co_await waker->wait(deadline)) co_return;
  }
}

}  // namespace

bool reminders_wakes_on(std::string_view payload_json) {
  auto value = json_parse_value(payload_json);
  if (!value || !value->is_object()) return false;
  auto area = value->find("area");
  if (area == value->end() || !area->is_string()) return false;
  // get_ref throws on a value of another type, so the string check above must come first.
  const auto& name = area->get_ref<const std::string&>();
  return name == "notes" || name == "stacks" || name == "settings" || name == "vault";
}

void reminders_check_due(const AppHandle& handle, AppState& app, Timestamp now) {
  auto found = state_reminders_take_due(app, now);
  if (!found) return check_failed();
  if (!*found) return;
  // The delivery is recorded already: a failed notification is not retried.
  auto notifications = handle.state<platform::Notifications>();
  if (!notifications || !notifications->show(kReminderTitle, kReminderBody)) check_failed();
}

std::optional<Timestamp> reminders_task_step(const AppHandle& handle, Timestamp now) {
  auto app = handle.state<AppState>();
  if (!app) return std::nullopt;
  reminders_check_due(handle, *app, now);
  auto next = state_reminders_next_due(*app);
  // A failed read and a read that found nothing both become none.
  return next ? *next : std::nullopt;
}

std::chrono::milliseconds reminders_sleep_for(Timestamp next, Timestamp now) {
  const std::chrono::milliseconds left = next - now;
  return std::clamp<std::chrono::milliseconds>(left, std::chrono::milliseconds(0), kReminderLongestSleep);
}

std::shared_ptr<Reminders> reminders_start(const std::shared_ptr<AppHandle>& handle) {
  auto reminders = std::make_shared<Reminders>();
  reminders->task = std::make_shared<TaskWaker>(handle->runtime().io());
  if (auto app = handle->state<AppState>(); app && app->events) {
    reminders->sink = app->events;
    // The weak pointer keeps the listener from holding the waker alive; a late event then does
    // nothing.
    reminders->listener = app->events->listen("data-changed", [weak = std::weak_ptr(reminders->task)](std::string_view payload) {
      if (!reminders_wakes_on(payload)) return;
      if (auto task = weak.lock()) task->signal();
    });
  }
  asio::co_spawn(reminders->task->executor(), reminders_task(handle, reminders->task), [](std::exception_ptr) {});
  return reminders;
}

void reminders_stop(Reminders& reminders) {
  if (reminders.task) reminders.task->abort();
  // The sink may be gone before the reminders are, and then there is nothing to remove.
  if (auto sink = reminders.sink.lock()) sink->unlisten(reminders.listener);
}

}  // namespace quillory::desktop
