/*
 * Asks the main window what is selected and turns the wait into one of four outcomes.
 * selection_ask finds the shared hand-over, holds its gate and lets state_selection_request send
 * the event and block on the slot, which state_selection_deliver fills from the page's own call.
 * The hand-over must be managed by the handle beforehand, or asking ends at once with NoAnswer.
 */
#include "desktop/commands/claude/selection_hand_over.h"

#include "desktop/logging/log.h"
#include "desktop/platform/shell.h"
#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

std::optional<PageSelection> state_selection_request(SelectionHandOver& hand_over, const SelectionAsker& asker,
                                                     std::chrono::milliseconds limit) {
  return window_question_ask(hand_over.slot, asker.send_request, limit);
}

void state_selection_deliver(SelectionHandOver& hand_over, std::string_view window, std::uint64_t id,
                             PageSelection selection) {
  reply_slot_deliver(hand_over.slot, window, id, std::move(selection));
}

bool main_window_visible(const std::shared_ptr<AppHandle>& handle) {
  auto shell = handle ? handle->state<platform::WindowShell>() : nullptr;
  if (!shell || !shell->window_exists("main")) return false;
  auto visible = shell->is_visible("main");
  // A visibility query that yields no value counts as hidden, so the caller gets MainWindowClosed.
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

SelectionAnswer selection_ask(const std::shared_ptr<AppHandle>& handle, std::chrono::milliseconds limit) {
  auto hand_over = handle ? handle->state<SelectionHandOver>() : nullptr;
  if (!hand_over) return NoAnswer{};
  if (!main_window_visible(handle)) return MainWindowClosed{};
  // Taken after the visibility check, so a closed window is answered without queueing behind a
  // running request. Time spent waiting for the gate is not counted in the limit.
  std::lock_guard gate(hand_over->gate);
  const SelectionAsker asker{[&] { return main_window_visible(handle); },
                             [&](std::uint64_t id) { selection_request_emit(handle, id); }};
  auto received = state_selection_request(*hand_over, asker, limit);
  if (!received) return NoAnswer{};
  // The outer optional tells whether the page answered, the inner one whether it had a selection.
  if (!*received) return NothingSelected{};
  return Selected{std::move(**received)};
}

}  // namespace quillory::desktop
