/*
 * Turns an event into one Server-Sent Events frame and writes it to the attached streams, all of
 * them for emit() or one window's for emit_to(). Both go through send(), which checks the name,
 * builds the frame once and then takes the lock to prune and write. Events are not kept, so a
 * stream attached later misses them.
 */
#include "tests/e2e/host/event_streams.h"

#include <algorithm>
#include <cctype>

namespace quillory::testhost {

bool EventStreams::event_name_valid(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string EventStreams::frame(std::string_view event, std::string_view payload_json) {
  std::string out = "event: " + std::string(event) + "\n";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = payload_json.find_first_of("\r\n", start);
    out += "data: ";
    out += payload_json.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    // A "\r\n" pair counts as one break, like a lone "\r" or "\n": "a\r\nb" becomes "data: a" and
    // "data: b" with no empty data line between.
    start = end + (payload_json.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out + "\n";
}

void EventStreams::attach(std::string window, std::shared_ptr<EventStream> stream) {
  std::lock_guard lock(mutex_);
  streams_.push_back({std::move(window), std::move(stream)});
}

void EventStreams::emit(std::string_view event, std::string payload_json) { send(nullptr, event, payload_json); }

void EventStreams::emit_to(std::string_view window, std::string_view event, std::string payload_json) {
  std::string label(window);
  send(&label, event, payload_json);
}

void EventStreams::send(const std::string* window, std::string_view event, std::string_view payload_json) {
  if (!event_name_valid(event)) return;
  std::string text = frame(event, payload_json);
  std::lock_guard lock(mutex_);
  // Closed streams leave the list only here, at the next event with a valid name.
  std::erase_if(streams_, [](const Attached& a) { return !a.stream->open(); });
  for (auto& a : streams_) {
    if (window == nullptr || a.window == *window) (void)a.stream->write(text);
  }
}

}  // namespace quillory::testhost
