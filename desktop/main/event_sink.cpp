/*
 * Delivers an event to the back-end listeners registered under its name and then to the windows,
 * after checking the name. Listeners live in a map by id, guarded by one mutex that listen,
 * unlisten and emit share.
 */
#include "desktop/main/event_sink.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "core/json/json_writer.h"

namespace quillory::desktop {

// Walks the name by code point; U8_NEXT moves i on and makes c negative for malformed UTF-8, which
// is refused. An empty name never enters the loop and passes.
bool event_name_valid(std::string_view name) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(name.data(), i, length, c);
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    const auto type = u_charType(c);
    const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    if (!numeric && !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return false;
  }
  return true;
}

EventSink::EventSink(platform::EventTarget& windows, Warn warn, std::function<void()> tray_refresh)
    : windows_(windows), warn_(std::move(warn)), tray_refresh_(std::move(tray_refresh)) {}

void EventSink::emit(std::string_view name, std::string payload_json) {
  if (!event_name_valid(name)) {
    if (warn_) {
      warn_("quillory_desktop_lib::events",
            "could not emit " + std::string(name) + ": the event name holds a character other than letters, digits, "
                                                    "'-', '/', ':' and '_'");
    }
    return;
  }
  // Copies are called after the lock is gone, so a listener may itself call listen or unlisten. A
  // listener removed meanwhile can therefore still get this one event.
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : listeners_) {
      if (entry.first == name) targets.push_back(entry.second);
    }
  }
  for (const Listener& l : targets) l(payload_json);
  windows_.emit(name, std::move(payload_json));
}

void EventSink::vault_changed() {
  if (tray_refresh_) tray_refresh_();
}

std::uint64_t EventSink::listen(std::string name, Listener listener) {
  std::lock_guard lock(mutex_);
  // Counting up first makes 1 the first id, so 0 is never handed out.
  const std::uint64_t id = ++next_id_;
  listeners_.emplace(id, std::make_pair(std::move(name), std::move(listener)));
  return id;
}

void EventSink::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

std::string app_version_answer(std::string_view version) {
  JsonWriter w;
  w.string(version);
  return w.take();
}

}  // namespace quillory::desktop
