/*
 * Checks an event's name, hands the event to the shell and then runs the back end's own listeners
 * on the calling thread. The matching listeners are picked out under the mutex and called after it
 * is let go, so a slow one holds up no listen or unlisten elsewhere. Failures of name or delivery
 * end as log warnings.
 */
#include "desktop/app/event_sink.h"

#include "core/detection/unicode_scan.h"
#include "core/text/unicode.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

bool event_name_allowed(std::string_view name) {
  // The loop below decodes with no check of its own, so malformed bytes are turned away first.
  if (!text_utf8_valid(name)) return false;
  for (std::size_t at = 0; at < name.size();) {
    const auto [cp, length] = detect::utf8_decode(name, at);
    at += length;
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    // Letters and digits of any script, as Unicode's Alphabetic and numbers.
    if (!detect::is_alphanumeric(cp)) return false;
  }
  return true;
}

EventSink::EventSink(std::shared_ptr<platform::EventTarget> target, std::function<void()> tray_refresh)
    : target_(std::move(target)), tray_refresh_(std::move(tray_refresh)) {}

namespace {

void warn_not_emitted(std::string_view name, std::string_view why) {
  log_warn(kLogEvents, "could not emit " + std::string(name) + ": " + std::string(why));
}

}  // namespace

void EventSink::emit(std::string_view name, std::string payload_json) const {
  if (!event_name_allowed(name)) {
    warn_not_emitted(name, "event names may hold only letters, digits and the characters -, /, : and _");
    return;
  }
  // A window the shell could not hand the event to is said once; the event
  // is lost there, and the caller is not told.
  platform::EventTarget::DeliveryFailed failed = [name = std::string(name)](std::string_view why) {
    warn_not_emitted(name, why);
  };
  // Shared pointers keep a listener alive if unlisten removes it meanwhile; it may then still be
  // called after unlisten has returned.
  std::vector<std::shared_ptr<const Listener>> listening;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& l : listeners_) {
      if (l.name == name) listening.push_back(l.listener);
    }
  }
  if (listening.empty()) {
    if (auto target = target_.lock()) target->emit_reporting(name, std::move(payload_json), std::move(failed));
    return;
  }
  // The payload is copied here, not moved as above, because the listeners read it next.
  if (auto target = target_.lock()) target->emit_reporting(name, payload_json, std::move(failed));
  for (const auto& l : listening) (*l)(payload_json);
}

std::uint64_t EventSink::listen(std::string name, Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  const std::uint64_t id = next_listener_++;
  listeners_.push_back({id, std::move(name), std::make_shared<const Listener>(std::move(listener))});
  return id;
}

void EventSink::unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  // Ids count up from 1 and are not reused, so a second unlisten with the same id removes nothing.
  std::erase_if(listeners_, [id](const Listening& l) { return l.id == id; });
}

void EventSink::vault_changed() const {
  if (tray_refresh_) tray_refresh_();
}

}  // namespace quillory::desktop
