// The bridge's side of a Model Context Protocol session over standard input
// and output: JSON-RPC 2.0, one message a line. It answers "initialize"
// (agreeing on the protocol version: the client's when we speak it, else our
// newest), "ping", "tools/list" and "tools/call"; notifications and the
// client's own responses get no answer. Each tools/call is one request on
// the program's socket through the caller it is given:
//   answered      -> a result with the answer as text (its JSON) and, from
//                    protocol 2025-06-18 on, as structuredContent (an answer
//                    that is no object is wrapped: {"tags":[...]}; null
//                    gives none);
//   refused       -> a tool error (isError) with the refusal's sentence; an
//                    unreadable request is the client's bad params (-32602);
//   not_running   -> the tool error "Quillory isn't running. Start Quillory,
//                    then try again.";
//   failed        -> the tool error of the socket's own "failed" refusal.
// Bad input gets the JSON-RPC errors: -32700 (not JSON), -32600 (not a
// request), -32601 (unknown method), -32602 (params, or tool arguments that
// do not fit the tool's schema). Nothing read is logged.
//
//   McpSession session([&](std::string_view tool, const nlohmann::json& args) {
//     return socket_call(path, tool, args);
//   });
//   if (auto reply = session.answer_line(line)) write_line(*reply);
//
// One thread at a time.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/mcp/socket_call.h"

namespace quillory::desktop {

using ToolCaller = std::function<SocketAnswer(std::string_view tool, const nlohmann::json& args)>;

inline constexpr std::string_view kNotRunningMessage = "Quillory isn't running. Start Quillory, then try again.";

// A JSON-RPC error: its code and message.
struct RpcError {
  int code;
  std::string message;
};

class McpSession {
 public:
  explicit McpSession(ToolCaller call);

  // The reply to one line (without its newline), or none when the line asks
  // for no answer.
  [[nodiscard]] std::optional<std::string> answer_line(std::string_view line);
  // The reply to a line longer than the bridge reads.
  [[nodiscard]] static std::string answer_too_long();

  // The protocol version agreed at "initialize" (the newest before it).
  [[nodiscard]] const std::string& protocol_version() const { return protocol_; }

 private:
  nlohmann::json initialize(const nlohmann::json& params);
  std::expected<nlohmann::json, RpcError> call_tool(const nlohmann::json& params);

  ToolCaller call_;
  std::string protocol_;
};

}  // namespace quillory::desktop
