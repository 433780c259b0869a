#include "desktop/commands/claude/selection_hand_over.h"

#include "desktop/logging/log.h"
#include "desktop/platform/shell.h"
#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

void SelectionReply::send(PageSelection value) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || value_) return;
    value_ = std::move(value);
  }
  cv_.notify_all();
}

void SelectionReply::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::optional<PageSelection> SelectionReply::wait_for(std::chrono::nanoseconds limit) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, limit, [&] { return value_.has_value() || closed_; });
  return value_;
}

std::optional<PageSelection> state_selection_request(SelectionHandOver& hand_over, const SelectionAsker& asker,
                                                     std::chrono::nanoseconds limit) {
  const std::uint64_t id = hand_over.counter.fetch_add(1) + 1;
  auto reply = std::make_shared<SelectionReply>();
  {
    std::lock_guard lock(hand_over.slot_mutex);
    if (hand_over.slot) hand_over.slot->reply->close();
    hand_over.slot = SelectionHandOver::Pending{id, reply};
  }
  asker.send_request(id);
  auto received = reply->wait_for(limit);
  {
    std::lock_guard lock(hand_over.slot_mutex);
    if (hand_over.slot && hand_over.slot->id == id) hand_over.slot.reset();
  }
  return received;
}

void state_selection_deliver(SelectionHandOver& hand_over, std::string_view window, std::uint64_t id,
                             PageSelection selection) {
  if (window != hand_over.window_label) return;
  std::lock_guard lock(hand_over.slot_mutex);
  if (!hand_over.slot || hand_over.slot->id != id) return;
  hand_over.slot->reply->send(std::move(selection));
}

bool main_window_visible(const std::shared_ptr<AppHandle>& handle) {
  auto shell = handle ? handle->state<platform::WindowShell>() : nullptr;
  if (!shell || !shell->window_exists("main")) return false;
  auto visible = shell->is_visible("main");
  return visible && *visible;
}

void selection_request_emit(const std::shared_ptr<AppHandle>& handle, std::uint64_t id) {
  auto target = handle ? handle->state<platform::EventTarget>() : nullptr;
  if (!target) {
    log_warn(kLogSelection, "could not ask the main window what is selected: there is no window to ask");
    return;
  }
  target->emit_to("main", "claude-selection-request", "{\"id\":" + std::to_string(id) + "}");
}

SelectionAnswer selection_ask(const std::shared_ptr<AppHandle>& handle, std::chrono::nanoseconds limit) {
  auto hand_over = handle ? handle->state<SelectionHandOver>() : nullptr;
  if (!hand_over) return NoAnswer{};
  if (!main_window_visible(handle)) return MainWindowClosed{};
  std::lock_guard gate(hand_over->gate);
  const SelectionAsker asker{[&] { return main_window_visible(handle); },
                             [&](std::uint64_t id) { selection_request_emit(handle, id); }};
  auto received = state_selection_request(*hand_over, asker, limit);
  if (!received) return NoAnswer{};
  if (!*received) return NothingSelected{};
  return Selected{std::move(**received)};
}

}  // namespace quillory::desktop
