#include "desktop/mcp/mcp_session.h"

#include <algorithm>
#include <array>
#include <expected>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/json/json_read.h"
#include "desktop/mcp/mcp_tools.h"
#include "desktop/mcp/schema_check.h"
#include "desktop/pipe/wire/pipe_wire.h"

namespace quillory::desktop {

namespace {

using nlohmann::json;

// Newest first; the first is what a client speaking none of them is offered.
constexpr std::array<std::string_view, 4> kProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                               "2024-11-05"};
// Results carry structuredContent, and tools their outputSchema, from this
// version on.
constexpr std::string_view kStructuredSince = "2025-06-18";
// Arguments that don't fit are the tool's error, not the request's, from
// this version on.
constexpr std::string_view kArgumentErrorsSince = "2025-11-25";
// The one version with JSON-RPC batches.
constexpr std::string_view kBatchVersion = "2025-03-26";

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

using Outcome = std::expected<json, RpcError>;

std::string line_of(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

json error_message(const json& id, const RpcError& e) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", e.code}, {"message", e.message}}}};
}

json reply_message(const json& id, Outcome outcome) {
  if (!outcome) return error_message(id, outcome.error());
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(*outcome)}};
}

// A result's content: one text part.
json text_content(std::string_view text) {
  json part = json::object();
  part["type"] = "text";
  part["text"] = text;
  return json::array({std::move(part)});
}

json tool_error(std::string_view message) {
  json result = json::object();
  result["content"] = text_content(message);
  result["isError"] = true;
  return result;
}

// Arguments the tool can't take: the tool's error where the protocol wants
// the assistant to see it, else the request's bad params.
Outcome bad_arguments(std::string_view protocol, const std::string& sentence) {
  if (protocol >= kArgumentErrorsSince) return tool_error(sentence);
  return std::unexpected(RpcError{kInvalidParams, "Invalid params: " + sentence});
}

// The tools/call result for the socket's answer.
Outcome tool_result(const McpTool& tool, const SocketAnswer& answer, std::string_view protocol) {
  switch (answer.outcome) {
    case SocketOutcome::not_running:
      return tool_error(kNotRunningMessage);
    case SocketOutcome::timed_out:
      return tool_error(kTimedOutMessage);
    case SocketOutcome::failed:
      return tool_error(pipe_refusal_message(PipeRefusalCode::failed));
    case SocketOutcome::refused:
      // What the schema cannot say the socket still judges: the client's
      // arguments, not the tool's work, were wrong.
      if (answer.code == pipe_refusal_code_text(PipeRefusalCode::unreadable_request)) {
        return bad_arguments(protocol, "Quillory couldn't read the arguments of " + std::string(tool.name) + ".");
      }
      return tool_error(answer.message);
    case SocketOutcome::answered:
      break;
  }
  json result = json::object();
  if (answer.value.is_null()) {
    result["content"] = text_content("Done.");
    return result;
  }
  json structured = answer.value;
  if (!structured.is_object()) {
    structured = json::object();
    structured[tool.name == "suggest_tags" ? "tags" : "value"] = answer.value;
  }
  result["content"] = text_content(line_of(structured));
  if (protocol >= kStructuredSince) result["structuredContent"] = std::move(structured);
  return result;
}

// A request id is a string or an integer; JSON-RPC's null id is not one a
// client may choose here.
bool readable_id(const json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace

// The calls whose work has not ended, by id, and whether the client
// cancelled them. Shared with the work, which runs on other threads.
class McpSession::PendingCalls {
 public:
  void begin(const std::string& key) {
    const std::lock_guard lock(mutex_);
    ++calls_[key].count;
  }
  // A request id the client cancelled; one not pending is ignored, as the
  // protocol asks.
  void cancel(const std::string& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = calls_.find(key); found != calls_.end()) found->second.cancelled = true;
  }
  [[nodiscard]] bool cancelled(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = calls_.find(key);
    return found != calls_.end() && found->second.cancelled;
  }
  void end(const std::string& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = calls_.find(key); found != calls_.end() && --found->second.count == 0) calls_.erase(found);
  }

 private:
  struct Call {
    int count = 0;  // a client may reuse an id while its call is pending
    bool cancelled = false;
  };
  std::mutex mutex_;
  std::map<std::string, Call> calls_;
};

struct McpSession::Answer {
  std::optional<json> now{};                          // the reply message, or none
  std::function<std::optional<json>(CallTurn)> later{};  // set: the reply message (none: cancelled), after the wait
};

McpSession::McpSession(ToolCaller call)
    : call_(std::move(call)), protocol_(kProtocolVersions.front()), pending_(std::make_shared<PendingCalls>()) {}

std::string McpSession::answer_too_long() {
  return line_of(error_message(nullptr, {kParseError, "Parse error: the message is too long"}));
}

std::optional<std::string> McpSession::answer_line(std::string_view line) {
  LineReply reply = take_line(line);
  if (reply.later) return reply.later(CallTurn::ask);
  return std::move(reply.now);
}

LineReply McpSession::take_line(std::string_view line) {
  if (std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; })) return {};
  auto parsed = json_parse_value(line);
  if (!parsed) return {.now = line_of(error_message(nullptr, {kParseError, "Parse error"}))};
  if (parsed->is_array() && protocol_ == kBatchVersion) return take_batch(*parsed);
  if (!parsed->is_object()) {
    return {.now = line_of(error_message(nullptr, {kInvalidRequest, "Invalid Request: not one JSON-RPC object"}))};
  }
  Answer answer = take_message(*parsed, false);
  if (answer.later) {
    return {.later = [job = std::move(answer.later)](CallTurn turn) -> std::optional<std::string> {
      auto reply = job(turn);
      if (!reply) return std::nullopt;
      return line_of(*reply);
    }};
  }
  if (answer.now) return {.now = line_of(*answer.now)};
  return {};
}

LineReply McpSession::take_batch(const json& batch) {
  if (batch.empty()) return {.now = line_of(error_message(nullptr, {kInvalidRequest, "Invalid Request: an empty batch"}))};
  std::vector<Answer> answers;
  bool waits = false;
  for (const json& message : batch) {
    Answer answer = message.is_object()
                        ? take_message(message, true)
                        : Answer{.now = error_message(nullptr, {kInvalidRequest, "Invalid Request: not a JSON-RPC object"})};
    waits = waits || static_cast<bool>(answer.later);
    answers.push_back(std::move(answer));
  }
  // The replies in the batch's order; a batch of notifications, or of calls
  // all cancelled, gets none.
  auto gather = [answers = std::move(answers)](CallTurn turn) -> std::optional<std::string> {
    json replies = json::array();
    for (const Answer& answer : answers) {
      if (answer.later) {
        if (auto reply = answer.later(turn)) replies.push_back(std::move(*reply));
      } else if (answer.now) {
        replies.push_back(*answer.now);
      }
    }
    if (replies.empty()) return std::nullopt;
    return line_of(replies);
  };
  if (!waits) return {.now = gather(CallTurn::ask)};
  return {.later = std::move(gather)};
}

McpSession::Answer McpSession::take_message(const json& message, bool in_batch) {
  const auto id = message.find("id");
  const auto method = message.find("method");
  if (method == message.end()) {
    // The client's answer to a request of ours: we send none, so none is due.
    if (id != message.end() && (message.contains("result") || message.contains("error"))) return {};
    return {.now = error_message(id != message.end() && readable_id(*id) ? *id : json(nullptr),
                                 {kInvalidRequest, "Invalid Request: no method"})};
  }
  if (id == message.end()) {
    // A notification: nothing to answer. A cancelled call is answered never.
    if (*method == "notifications/cancelled") {
      const auto params = message.find("params");
      if (params != message.end() && params->is_object()) {
        const auto request = params->find("requestId");
        if (request != params->end() && readable_id(*request)) pending_->cancel(request->dump());
      }
    }
    return {};
  }
  if (!readable_id(*id)) {
    return {.now = error_message(nullptr, {kInvalidRequest, "Invalid Request: the id must be a string or an integer"})};
  }
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0" || !method->is_string()) {
    return {.now = error_message(*id, {kInvalidRequest, "Invalid Request"})};
  }
  const json params = message.value("params", json::object());
  if (!params.is_object()) return {.now = error_message(*id, {kInvalidParams, "Invalid params: params must be an object"})};

  const auto& name = method->get_ref<const std::string&>();
  Outcome result;
  if (name == "initialize") {
    const auto asked = params.find("protocolVersion");
    if (in_batch) {
      result = std::unexpected(RpcError{kInvalidRequest, "Invalid Request: initialize can't be part of a batch"});
    } else if (initialized_) {
      result = std::unexpected(RpcError{kInvalidRequest, "Invalid Request: the session is initialized already"});
    } else if (asked == params.end() || !asked->is_string()) {
      result = std::unexpected(RpcError{kInvalidParams, "Invalid params: protocolVersion must be a string"});
    } else {
      result = initialize(params);
    }
  } else if (name == "ping") {
    result = json::object();
  } else if (name == "tools/list") {
    json tools = json::array();
    for (const McpTool& tool : mcp_tools()) tools.push_back(mcp_tool_listing(tool, protocol_ >= kStructuredSince));
    result = json{{"tools", std::move(tools)}};
  } else if (name == "tools/call") {
    return call_tool(*id, params);
  } else {
    result = std::unexpected(RpcError{kMethodNotFound, "Method not found: " + name});
  }
  return {.now = reply_message(*id, std::move(result))};
}

json McpSession::initialize(const json& params) {
  const auto& asked = params["protocolVersion"].get_ref<const std::string&>();
  const bool known = std::find(kProtocolVersions.begin(), kProtocolVersions.end(), asked) != kProtocolVersions.end();
  protocol_ = known ? asked : std::string(kProtocolVersions.front());
  initialized_ = true;
  return {{"protocolVersion", protocol_},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "quillory"}, {"title", "Quillory"}, {"version", QUILLORY_VERSION}}},
          {"instructions",
           "Quillory holds the user's notes in stacks. These tools reach only the stacks the user lets Claude see; "
           "notes sealed in the Vault are never shown, and values that look like secrets read as \u2022\u2022\u2022\u2022. "
           "Edits and tags are suggestions the user accepts or dismisses in Quillory."}};
}

// A tools/call: its reply at once when the call is bad or its arguments don't
// fit, else the socket call to make for it.
McpSession::Answer McpSession::call_tool(const json& id, const json& params) {
  const auto invalid = [&id](std::string message) {
    return Answer{.now = error_message(id, {kInvalidParams, std::move(message)})};
  };
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return invalid("Invalid params: name must be a string");
  const McpTool* tool = mcp_tool_named(name->get_ref<const std::string&>());
  if (tool == nullptr) return invalid("Invalid params: there is no tool " + name->dump());
  json args = params.value("arguments", json::object());
  if (args.is_null()) args = json::object();  // some clients send null for "no arguments"
  if (!args.is_object()) return invalid("Invalid params: arguments must be an object");
  if (auto why = schema_mismatch(tool->input_schema, args)) {
    return {.now = reply_message(id, bad_arguments(protocol_, *why))};
  }
  schema_whole_numbers(tool->input_schema, args);
  // The work keeps its own copies: the session reads on meanwhile. Its time
  // counts from now, however long it waits for a thread.
  std::string key = id.dump();
  pending_->begin(key);
  return {.later = [call = call_, tool, args = std::move(args), protocol = protocol_, id, asked = SocketClock::now(),
                    pending = pending_, key = std::move(key)](CallTurn turn) -> std::optional<json> {
    struct Ended {
      PendingCalls& pending;
      const std::string& key;
      ~Ended() { pending.end(key); }
    } ended{*pending, key};
    if (pending->cancelled(key)) return std::nullopt;
    Outcome result = turn == CallTurn::busy ? Outcome(tool_error(kBusyMessage))
                                            : tool_result(*tool, call(tool->name, args, asked), protocol);
    if (pending->cancelled(key)) return std::nullopt;
    return reply_message(id, std::move(result));
  }};
}

}  // namespace quillory::desktop
