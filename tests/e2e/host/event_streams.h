// The test host's EventTarget: events go to the windows' open Server-Sent
// Events streams, as "event: <name>\ndata: <payload>\n\n".
//
// An event name must be letters, digits, "-", "/", ":" or "_" (the shell's
// own rule, which also keeps a name from breaking the stream's framing); any
// other name is dropped. A payload's line breaks become separate data lines,
// which the reader joins back with "\n", so the JSON arrives unchanged.
// Threads: every call may come from any thread; one mutex guards the list.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/shell.h"
#include "tests/e2e/host/http_server.h"

namespace quillory::testhost {

class EventStreams final : public platform::EventTarget {
 public:
  // Adds a window's stream; it is dropped once its peer has gone.
  void attach(std::string window, std::shared_ptr<EventStream> stream);

  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override;

  [[nodiscard]] static bool event_name_valid(std::string_view name);
  [[nodiscard]] static std::string frame(std::string_view event, std::string_view payload_json);

 private:
  void send(const std::string* window, std::string_view event, std::string_view payload_json);

  struct Attached {
    std::string window;
    std::shared_ptr<EventStream> stream;
  };
  std::mutex mutex_;
  std::vector<Attached> streams_;
};

}  // namespace quillory::testhost
