#include "desktop/mcp/mcp_session.h"

#include <algorithm>
#include <array>
#include <expected>

#include "core/json/json_read.h"
#include "desktop/mcp/mcp_tools.h"
#include "desktop/mcp/schema_check.h"
#include "desktop/pipe/wire/pipe_wire.h"

#ifndef QUILLORY_VERSION
#define QUILLORY_VERSION "0.0.0"
#endif

namespace quillory::desktop {

namespace {

using nlohmann::json;

// Newest first; the first is what a client speaking none of them is offered.
constexpr std::array<std::string_view, 4> kProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                               "2024-11-05"};
// Results carry structuredContent from this version on.
constexpr std::string_view kStructuredSince = "2025-06-18";

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

std::string line_of(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string error_line(const json& id, const RpcError& e) {
  return line_of({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", e.code}, {"message", e.message}}}});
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

// A request id is a string or an integer; JSON-RPC's null id is not one a
// client may choose here.
bool readable_id(const json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace

McpSession::McpSession(ToolCaller call) : call_(std::move(call)), protocol_(kProtocolVersions.front()) {}

std::string McpSession::answer_too_long() {
  return error_line(nullptr, {kParseError, "Parse error: the message is too long"});
}

std::optional<std::string> McpSession::answer_line(std::string_view line) {
  if (std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; })) {
    return std::nullopt;
  }
  auto parsed = json_parse_value(line);
  if (!parsed) return error_line(nullptr, {kParseError, "Parse error"});
  const json& message = *parsed;
  if (!message.is_object()) return error_line(nullptr, {kInvalidRequest, "Invalid Request: not one JSON-RPC object"});

  const auto id = message.find("id");
  const auto method = message.find("method");
  if (method == message.end()) {
    // The client's answer to a request of ours: we send none, so none is due.
    if (id != message.end() && (message.contains("result") || message.contains("error"))) return std::nullopt;
    return error_line(id != message.end() && readable_id(*id) ? *id : json(nullptr),
                      {kInvalidRequest, "Invalid Request: no method"});
  }
  if (id == message.end()) return std::nullopt;  // a notification: nothing to answer
  if (!readable_id(*id)) return error_line(nullptr, {kInvalidRequest, "Invalid Request: the id must be a string or an integer"});
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0" || !method->is_string()) {
    return error_line(*id, {kInvalidRequest, "Invalid Request"});
  }
  const json params = message.value("params", json::object());
  if (!params.is_object()) return error_line(*id, {kInvalidParams, "Invalid params: params must be an object"});

  const auto& name = method->get_ref<const std::string&>();
  std::expected<json, RpcError> result;
  if (name == "initialize") {
    const auto asked = params.find("protocolVersion");
    if (asked == params.end() || !asked->is_string()) {
      result = std::unexpected(RpcError{kInvalidParams, "Invalid params: protocolVersion must be a string"});
    } else {
      result = initialize(params);
    }
  } else if (name == "ping") {
    result = json::object();
  } else if (name == "tools/list") {
    json tools = json::array();
    for (const McpTool& tool : mcp_tools()) tools.push_back(mcp_tool_listing(tool));
    result = json{{"tools", std::move(tools)}};
  } else if (name == "tools/call") {
    result = call_tool(params);
  } else {
    result = std::unexpected(RpcError{kMethodNotFound, "Method not found: " + name});
  }
  if (!result) return error_line(*id, result.error());
  return line_of({{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(*result)}});
}

json McpSession::initialize(const json& params) {
  const auto& asked = params["protocolVersion"].get_ref<const std::string&>();
  const bool known = std::find(kProtocolVersions.begin(), kProtocolVersions.end(), asked) != kProtocolVersions.end();
  protocol_ = known ? asked : std::string(kProtocolVersions.front());
  return {{"protocolVersion", protocol_},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "quillory"}, {"title", "Quillory"}, {"version", QUILLORY_VERSION}}},
          {"instructions",
           "Quillory holds the user's notes in stacks. These tools reach only the stacks the user lets Claude see; "
           "notes sealed in the Vault are never shown, and values that look like secrets read as \u2022\u2022\u2022\u2022. "
           "Edits and tags are suggestions the user accepts or dismisses in Quillory."}};
}

// The result of a tools/call; bad params when the call itself is bad.
std::expected<json, RpcError> McpSession::call_tool(const json& params) {
  const auto invalid = [](std::string message) {
    return std::unexpected(RpcError{kInvalidParams, std::move(message)});
  };
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return invalid("Invalid params: name must be a string");
  const McpTool* tool = mcp_tool_named(name->get_ref<const std::string&>());
  if (tool == nullptr) return invalid("Invalid params: there is no tool " + name->dump());
  json args = params.value("arguments", json::object());
  if (args.is_null()) args = json::object();  // some clients send null for "no arguments"
  if (!args.is_object()) return invalid("Invalid params: arguments must be an object");
  if (auto why = schema_mismatch(tool->input_schema, args)) {
    return invalid("Invalid params: the arguments of " + std::string(tool->name) + " don't fit its schema (" + *why + ")");
  }

  const SocketAnswer answer = call_(tool->name, args);
  switch (answer.outcome) {
    case SocketOutcome::not_running:
      return tool_error(kNotRunningMessage);
    case SocketOutcome::failed:
      return tool_error(pipe_refusal_message(PipeRefusalCode::failed));
    case SocketOutcome::refused:
      // What the schema cannot say (a date-time's form) the socket still
      // judges: the client's arguments, not the tool's work, were wrong.
      if (answer.code == pipe_refusal_code_text(PipeRefusalCode::unreadable_request)) {
        return invalid("Invalid params: " + answer.message);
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
    structured[tool->name == "suggest_tags" ? "tags" : "value"] = answer.value;
  }
  result["content"] = text_content(line_of(structured));
  if (protocol_ >= kStructuredSince) result["structuredContent"] = std::move(structured);
  return result;
}

}  // namespace quillory::desktop
