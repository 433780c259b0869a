#include "desktop/app/event_sink.h"

#include "desktop/logging/log.h"

namespace quillory::desktop {

bool event_name_allowed(std::string_view name) {
  for (unsigned char c : name) {
    const bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Bytes of multi-byte UTF-8 characters: letters and digits of other scripts.
    if (!ascii_word && c < 0x80 && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

EventSink::EventSink(std::shared_ptr<platform::EventTarget> target, std::function<void()> tray_refresh)
    : target_(std::move(target)), tray_refresh_(std::move(tray_refresh)) {}

void EventSink::emit(std::string_view name, std::string payload_json) const {
  if (!event_name_allowed(name)) {
    log_warn(kLogEvents, "could not emit " + std::string(name) +
                             ": event names may hold only letters, digits and the characters -, /, : and _");
    return;
  }
  if (auto target = target_.lock()) target->emit(name, std::move(payload_json));
}

void EventSink::vault_changed() const {
  if (tray_refresh_) tray_refresh_();
}

}  // namespace quillory::desktop
