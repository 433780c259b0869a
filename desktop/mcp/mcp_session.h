// The bridge's side of a Model Context Protocol session over standard input
// and output: JSON-RPC 2.0, one message a line. It answers "initialize"
// (agreeing on the protocol version: the client's when we speak it, else our
// newest), "ping", "tools/list" and "tools/call"; notifications and the
// client's own responses get no answer. Each tools/call is one request on
// the program's socket through the caller it is given:
//   answered      -> a result with the answer as text (its JSON) and, from
//                    protocol 2025-06-18 on, as structuredContent (an answer
//                    that is no object is wrapped: {"tags":[...]}; null
//                    gives none), which the tool's outputSchema describes;
//   refused       -> a tool error (isError) with the refusal's sentence;
//   not_running   -> the tool error "Quillory isn't running. Start Quillory,
//                    then try again.";
//   timed_out     -> the tool error "Quillory didn't answer in time. Try
//                    again.";
//   failed        -> the tool error of the socket's own "failed" refusal.
// Arguments that don't fit the tool's schema, or that the socket can't read,
// are a tool error with a sentence naming the argument, so the assistant can
// correct its call (protocol 2025-11-25 on); before that they are the
// client's bad params (-32602), as those versions ask. Bad input gets the
// JSON-RPC errors: -32700 (not JSON), -32600 (not a request), -32601
// (unknown method), -32602 (params, an unknown tool, arguments that are no
// object). A batch (a JSON array of messages) is answered as one array when
// the session agreed on 2025-03-26, the one version that has batches.
// Nothing read is logged.
//
// A reply that needs the socket is given as work to run, so the caller can
// answer the lines after it (a ping) while that work waits. Each call's
// time counts from the moment its line was taken, however long it then waits
// for a thread; a call the client cancels (notifications/cancelled) is not
// answered, and is not sent at all when it had not started yet. A second
// "initialize" is refused: the version agreed stays.
//
//   McpSession session([&](std::string_view tool, const nlohmann::json& args, SocketClock::time_point asked) {
//     return socket_call(path, tool, args, asked + timeout);
//   });
//   LineReply r = session.take_line(line);
//   if (r.later) pool.post([job = r.later] { if (auto text = job(CallTurn::ask)) write_line(*text); });
//   else if (r.now) write_line(*r.now);
//
// take_line: one thread at a time. The work it gives may run on any thread,
// alongside more take_line calls: it holds its own copy of what it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/value/json_value.h"
#include "desktop/mcp/socket_call.h"

namespace quillory::desktop {

// One request on the socket; `asked` is when the client's call arrived.
using ToolCaller =
    std::function<SocketAnswer(std::string_view tool, const nlohmann::json& args, SocketClock::time_point asked)>;

inline constexpr std::string_view kNotRunningMessage = "Quillory isn't running. Start Quillory, then try again.";
inline constexpr std::string_view kTimedOutMessage = "Quillory didn't answer in time. Try again.";
inline constexpr std::string_view kBusyMessage = "Quillory has too many requests waiting. Try again in a moment.";

// Whether a call's work may ask the socket, or must answer at once that too
// many calls are waiting already (the work is not sent).
enum class CallTurn : std::uint8_t { ask, busy };

// A JSON-RPC error: its code and message.
struct RpcError {
  int code;
  std::string message;
};

// The reply to one line: at once, or after work that waits on the socket.
struct LineReply {
  std::optional<std::string> now{};  // none: nothing is due now
  // Set: run it (it blocks) for the reply; none when every call it answers
  // was cancelled.
  std::function<std::optional<std::string>(CallTurn)> later{};
};

class McpSession {
 public:
  explicit McpSession(ToolCaller call);

  // The reply to one line (without its newline).
  [[nodiscard]] LineReply take_line(std::string_view line);
  // The same, with any wait done here: the reply, or none when the line asks
  // for no answer.
  [[nodiscard]] std::optional<std::string> answer_line(std::string_view line);
  // The reply to a line longer than the bridge reads.
  [[nodiscard]] static std::string answer_too_long();

  // The protocol version agreed at "initialize" (the newest before it).
  [[nodiscard]] const std::string& protocol_version() const { return protocol_; }

 private:
  class PendingCalls;
  struct Answer;
  Answer take_message(const nlohmann::json& message, bool in_batch);
  LineReply take_batch(const nlohmann::json& batch);
  nlohmann::json initialize(const nlohmann::json& params);
  Answer call_tool(const nlohmann::json& id, const nlohmann::json& params);

  ToolCaller call_;
  std::string protocol_;
  bool initialized_ = false;
  std::shared_ptr<PendingCalls> pending_;
};

}  // namespace quillory::desktop
