// The selection hand-over: while a Claude request waits, the back end asks the
// main window what is selected ("claude-selection-request" {"id": n}) and the
// page answers with the command claude_selection naming the same id.
//
//   handle->manage(std::make_shared<SelectionHandOver>());  // before the socket starts
//   auto asked = selection_ask(handle);                      // blocks up to 5 s
//
// One request runs at a time (the request gate); the reply slot pairs an
// answer with the pending id and is locked only to put, compare or clear it,
// never while the event is sent or a request waits. An answer from any
// window but "main", for another id, or after its request gave up, is
// dropped. Ids count up from 1 and are never reused in one run.
//
// Threads: selection_ask blocks its thread (the blocking pool); deliver runs
// on any thread and never waits but for the slot's mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/claude/claude_records.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/window_question.h"

namespace quillory::desktop {

inline constexpr std::chrono::seconds kSelectionWait{5};
inline constexpr std::string_view kLogSelection = "quillory_desktop_lib::selection";

// What the page said: a selection, or null (nothing selected).
using PageSelection = std::optional<MarkedSelection>;

// The hand-over's state: the reply slot of the main window (request ids,
// the pending request and its one-answer channel) and the request gate.
struct SelectionHandOver {
  ReplySlot<PageSelection> slot{"main"};
  std::mutex gate;  // held for one whole request
};

// What the asking needs of the windows.
struct SelectionAsker {
  std::function<bool()> main_window_visible;
  std::function<void(std::uint64_t id)> send_request;
};

// The outcome of asking the main window.
struct Selected {
  MarkedSelection selection;
};
struct NothingSelected {};
struct MainWindowClosed {};
struct NoAnswer {};
using SelectionAnswer = std::variant<Selected, NothingSelected, MainWindowClosed, NoAnswer>;

// Puts a new request in the slot, sends it and waits; the value the page
// gave, or none.
[[nodiscard]] std::optional<PageSelection> state_selection_request(SelectionHandOver& hand_over,
                                                                   const SelectionAsker& asker,
                                                                   std::chrono::milliseconds limit);
// Hands the page's answer to the pending request of that id, if any.
void state_selection_deliver(SelectionHandOver& hand_over, std::string_view window, std::uint64_t id,
                             PageSelection selection);

[[nodiscard]] bool main_window_visible(const std::shared_ptr<AppHandle>& handle);
void selection_request_emit(const std::shared_ptr<AppHandle>& handle, std::uint64_t id);
[[nodiscard]] SelectionAnswer selection_ask(const std::shared_ptr<AppHandle>& handle,
                                            std::chrono::milliseconds limit = kSelectionWait);

}  // namespace quillory::desktop
