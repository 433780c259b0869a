/*
 * Stands in for windows, dialogs, the opener, context menus and the clipboard with plain memory,
 * so that tests can script outcomes and read back what happened. A call from a page passes
 * admission, is listed as waiting, and goes to the opener or the invoke handler; its answer comes
 * back through a future. Closing the shell rejects the calls still waiting. The dialogs and menus
 * use up their scripted answers in order, one per request. Each class guards its state with a
 * mutex of its own.
 */
#include "desktop/platform/headless/headless_shell.h"

#include <memory>
#include <utility>

#include "core/crypto/secret_bytes.h"

namespace quillory::platform {

// The event lists run parallel to the window names: seen_[i] belongs to windows_[i], so both must
// keep the same size and order.
HeadlessShell::HeadlessShell(std::vector<std::string> windows, Admission admission)
    : windows_(std::move(windows)), admission_(std::move(admission)), seen_(windows_.size()) {}

void HeadlessShell::set_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void HeadlessShell::set_opener(std::shared_ptr<Opener> opener) {
  std::lock_guard lock(mutex_);
  opener_ = std::move(opener);
}

// One call's answer: the first one given wins.
struct HeadlessShell::Call {
  std::promise<Answer> promise;
  std::once_flag answered;
  void answer(Answer a) {
    // A promise throws when set twice, and the handler's reply and close() may both answer,
    // possibly from two threads. The later one is dropped here.
    std::call_once(answered, [&] { promise.set_value(std::move(a)); });
  }
};

namespace {
constexpr const char* kClosedText = "the window closed before the call was answered";
}  // namespace

// Gives the future at once; whether it is ready by then depends on who answers. The call is shared
// by the reply callbacks, so it lives on after this returns for as long as someone can still
// answer it.
std::future<Answer> HeadlessShell::invoke_async(std::string_view window, std::string command, std::string body,
                                                bool raw) {
  auto call = std::make_shared<Call>();
  std::future<Answer> future = call->promise.get_future();
  UrlScope url_scope;
  if (admission_) {
    // Admission comes first, so a refused call reaches neither the opener nor the handler. It runs
    // before the lock is taken and may use the shell itself.
    auto verdict = admission_(command, window);
    if (verdict.refusal) {
      call->answer(Answer::of_rejection(std::move(*verdict.refusal)));
      return future;
    }
    url_scope = std::move(verdict.url_scope);
  }
  InvokeHandler handler;
  std::shared_ptr<Opener> opener;
  {
    std::lock_guard lock(mutex_);
    // The check and the listing happen under one lock, so a call either sees the shell closed or
    // is on the list that close() takes.
    if (closed_) {
      call->answer(Answer::of_rejection(kClosedText));
      return future;
    }
    // The list holds weak pointers and would grow with every call; calls whose last reply callback
    // is gone are dropped here.
    std::erase_if(waiting_, [](const std::weak_ptr<Call>& w) { return w.expired(); });
    waiting_.push_back(call);
    handler = handler_;
    opener = opener_;
  }
  // A raw body is not taken as the opener's arguments; such a call goes to the handler like any
  // other command.
  if (opener && !raw && command == kOpenUrlCommand) {
    opener_answer(*opener, window, body, [call](Answer a) { call->answer(std::move(a)); }, url_scope);
    return future;
  }
  // The command is moved into the invoke below, but the rejection text still needs its name.
  std::string name = command;
  Invoke invoke{std::move(command), std::string(window), std::move(body), raw,
                [call](Answer a) { call->answer(std::move(a)); }};
  // A handler that returns false has declined the command. If it had already replied, that first
  // answer stands.
  if (!handler || !handler(std::move(invoke))) call->answer(Answer::of_rejection(unknown_command_text(name)));
  return future;
}

void HeadlessShell::close() {
  std::vector<std::weak_ptr<Call>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Taken out under the lock and answered after it, so whatever an answer sets off may enter the
    // shell again.
    waiting.swap(waiting_);
  }
  for (const auto& w : waiting) {
    if (auto call = w.lock()) call->answer(Answer::of_rejection(kClosedText));
  }
}

Answer HeadlessShell::invoke(std::string_view window, std::string command, std::string body) {
  return invoke_async(window, std::move(command), std::move(body)).get();
}

Answer HeadlessShell::invoke_raw(std::string_view window, std::string command, std::string bytes) {
  return invoke_async(window, std::move(command), std::move(bytes), true).get();
}

void HeadlessShell::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  for (auto& w : seen_) w.push_back(Event{std::string(event), payload_json});
}

void HeadlessShell::emit_to(std::string_view window, std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i] == window) seen_[i].push_back(Event{std::string(event), std::move(payload_json)});
  }
}

std::vector<HeadlessShell::Event> HeadlessShell::events(std::string_view window) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i] == window) return seen_[i];
  }
  // A name that is no window of this shell gives an empty list, the same as a window with no
  // events.
  return {};
}

void HeadlessShell::clear_events() {
  std::lock_guard lock(mutex_);
  for (auto& w : seen_) w.clear();
}

void HeadlessDialogs::script(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  // None is stored as an empty list, which the pickers report as nothing chosen.
  script_.push_back(answer ? std::vector<std::string>{std::move(*answer)} : std::vector<std::string>{});
}

void HeadlessDialogs::script_many(std::vector<std::string> answers) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answers));
}

std::vector<DialogRequest> HeadlessDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> HeadlessDialogs::next(const DialogRequest& request) {
  std::lock_guard lock(mutex_);
  // Recorded before the script is looked at, so a request without a scripted answer is still
  // listed. It is then answered as cancelled.
  requests_.push_back(request);
  if (script_.empty()) return {};
  auto answer = std::move(script_.front());
  script_.erase(script_.begin());
  return answer;
}

namespace {
std::optional<std::string> first_of(std::vector<std::string> answers) {
  if (answers.empty()) return std::nullopt;
  // Only the first answer counts for a single pick: a script of "a" and "b" gives "a", and "b" is
  // not kept for the next request.
  return std::move(answers.front());
}
}  // namespace

std::optional<std::string> HeadlessDialogs::pick_file(const DialogRequest& r) { return first_of(next(r)); }
std::vector<std::string> HeadlessDialogs::pick_files(const DialogRequest& r) { return next(r); }
std::optional<std::string> HeadlessDialogs::pick_folder(const DialogRequest& r) { return first_of(next(r)); }
std::optional<std::string> HeadlessDialogs::save_file(const DialogRequest& r) { return first_of(next(r)); }

void HeadlessOpener::open_url(std::string_view window, std::string url, Done done) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    // The failure is used up by this one call, and the refused address is not recorded as opened.
    failure = std::exchange(fail_next_, std::nullopt);
    if (!failure) opened_.push_back(Opened{std::string(window), std::move(url)});
  }
  // Called after the lock is released, so the callback may open another address or read the list.
  if (done) done(std::move(failure));
}

void HeadlessOpener::fail_next(std::string why) {
  std::lock_guard lock(mutex_);
  fail_next_ = std::move(why);
}

std::vector<HeadlessOpener::Opened> HeadlessOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void HeadlessContextMenus::script(std::optional<std::string> chosen_id) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(chosen_id));
}

void HeadlessContextMenus::fail_next() {
  std::lock_guard lock(mutex_);
  fail_next_ = true;
}

std::vector<MenuPopup> HeadlessContextMenus::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void HeadlessContextMenus::popup(MenuPopup menu, MenuChosen chosen, MenuClosed closed) {
  std::optional<std::string> choice;
  {
    std::lock_guard lock(mutex_);
    if (std::exchange(fail_next_, false)) {
      if (closed) closed(false);
      return;
    }
    shown_.push_back(std::move(menu));
    // With no script left the menu counts as shown and closed without a choice, as it does for a
    // scripted none.
    if (!script_.empty()) {
      choice = std::move(script_.front());
      script_.erase(script_.begin());
    }
  }
  // The choice is reported before the closing, and both after the lock is released.
  if (choice && chosen) chosen(*choice);
  if (closed) closed(true);
}

}  // namespace quillory::platform

namespace quillory::platform {

bool HeadlessClipboard::write_secret_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  // A refused write leaves the earlier text and its exclusion mark as they were.
  if (held_ || write_fails_) return false;
  replace_text(std::string(text));
  excluded_ = true;
  return true;
}

// Whoever holds the text now, this program or another, the test is the same:
// its text against the copied secret's.
Clipboard::ClearOutcome HeadlessClipboard::clear_if_same(const std::function<bool(std::string_view)>& matches) {
  std::lock_guard lock(mutex_);
  if (held_) return ClearOutcome::busy;
  // No text and a different text give the same outcome. The comparison runs under the lock, so it
  // must not call back into this clipboard.
  if (!text_ || !matches(*text_)) return ClearOutcome::left_alone;
  replace_text(std::nullopt);
  return ClearOutcome::cleared;
}

void HeadlessClipboard::set_text(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  // Works even while the clipboard is held or writes are set to fail, so a test can always place
  // text. Such text is not marked as excluded from history.
  replace_text(std::move(text));
  excluded_ = false;
}

// The caller holds mutex_. The old text is wiped before the assignment, which could otherwise free
// its buffer with the characters still in it.
void HeadlessClipboard::replace_text(std::optional<std::string> text) {
  if (text_) secret_wipe(*text_);  // a copied secret goes zeroed
  text_ = std::move(text);
}

std::optional<std::string> HeadlessClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void HeadlessClipboard::set_held_elsewhere(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

void HeadlessClipboard::set_write_fails(bool fails) {
  std::lock_guard lock(mutex_);
  write_fails_ = fails;
}

bool HeadlessClipboard::excluded_from_history() const {
  std::lock_guard lock(mutex_);
  return excluded_;
}

}  // namespace quillory::platform
