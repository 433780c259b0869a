// One request on the program's Claude socket, as the bridge makes it: connect,
// check that the program at the other end runs as our own user, send the
// request frame {"version":1,"tool":...,"args":...}, read the answer frame,
// close. The socket's wire rules are in desktop/pipe/wire/pipe_wire.h.
// The program's work has no limit of its own, so the whole call has one: a
// program that takes the request and never answers costs the caller until
// the deadline and no more. A call whose deadline has passed before it
// starts is not sent.
//
//   SocketAnswer a = socket_call(socket_path, "list_stacks", nlohmann::json::object(),
//                                SocketClock::now() + socket_call_timeout());
//   if (a.outcome == SocketOutcome::answered) use(a.value);
//
// Blocking; one call per thread at a time (each call has its own connection).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/value/json_value.h"

namespace quillory::desktop {

enum class SocketOutcome {
  answered,     // {"ok":VALUE}: `value` holds VALUE
  refused,      // {"refused":{...}}: `code` and `message` say why
  not_running,  // nothing of ours listens at the path
  failed,       // the connection broke, or the answer could not be read
  timed_out,    // no whole answer within the call's time
};

using SocketClock = std::chrono::steady_clock;

struct SocketAnswer {
  SocketOutcome outcome = SocketOutcome::failed;
  nlohmann::json value{};
  std::string code{};
  std::string message{};
};

// The socket of a data folder: the runtime folder ($XDG_RUNTIME_DIR) joined
// with the name the program derives from the folder; empty without a
// runtime folder.
[[nodiscard]] std::filesystem::path claude_socket_path(const std::filesystem::path& data_dir);

// The longest a call waits for its answer, counted from when the client asked
// (a call may first wait its turn in the bridge). The program's slowest tool,
// get_selection, gives up on the main window after 5 seconds.
inline constexpr std::chrono::milliseconds kSocketCallTimeout{30000};

// The wait for this process: kSocketCallTimeout, or the milliseconds that
// QUILLORY_MCP_TIMEOUT_MS names in debug and test builds (as they honour
// QUILLORY_DATA_DIR); a release build ignores it.
[[nodiscard]] std::chrono::milliseconds socket_call_timeout();

[[nodiscard]] SocketAnswer socket_call(const std::filesystem::path& socket, std::string_view tool,
                                       const nlohmann::json& args, SocketClock::time_point deadline);

}  // namespace quillory::desktop
