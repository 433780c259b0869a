// The Claude socket's wire format, everything a client sees on it.
//
//   name:    "quillory-" + 32 lower-case hex digits + ".sock", in the user's
//            runtime folder: the first 16 bytes of the SHA-256 of the data
//            folder's normalised absolute path (see pipe_name_for_data_dir).
//   frame:   4 bytes, the payload length, unsigned little-endian; then the
//            payload, one UTF-8 JSON text. One request frame per connection,
//            at most one answer frame back.
//   request: {"version":1,"tool":"...","args":...}; other members ignored,
//            "version", "tool" or "args" given twice unreadable.
//   answer:  {"ok":VALUE} or {"refused":{"code":"...","message":"..."}},
//            written compactly, object members in ascending byte order.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/value/json_value.h"

namespace quillory {

// A request payload may be this long; a longer announced length is refused
// without reading the payload.
inline constexpr std::uint32_t kPipeRequestMaxBytes = 2162688;
// An answer's JSON text may be this long; a longer one is replaced.
inline constexpr std::size_t kPipeAnswerMaxBytes = 4194304;
inline constexpr std::size_t kPipeLengthBytes = 4;

// The refusals of the socket itself, in the order of their table.
enum class PipeRefusalCode : std::uint8_t {
  request_too_large,
  unreadable_request,
  unknown_tool,
  other_version,
  connection_off,
  no_store,
  failed,
  answer_too_large,
};

struct PipeRefusal {
  std::string code;
  std::string message;

  bool operator==(const PipeRefusal&) const = default;
};

// The answer to one request: the tool's value, or a refusal.
struct PipeReply {
  std::variant<nlohmann::json, PipeRefusal> value;

  [[nodiscard]] bool ok() const { return value.index() == 0; }
  [[nodiscard]] const PipeRefusal* refusal() const { return std::get_if<PipeRefusal>(&value); }

  static PipeReply of(nlohmann::json v) { return PipeReply{std::move(v)}; }
};

struct PipeRequest {
  std::uint32_t version = 0;
  std::string tool;
  nlohmann::json args;  // null when the request has none
};

[[nodiscard]] std::string_view pipe_refusal_code_text(PipeRefusalCode code);
[[nodiscard]] std::string_view pipe_refusal_message(PipeRefusalCode code);
[[nodiscard]] PipeReply pipe_refusal(PipeRefusalCode code);
[[nodiscard]] PipeReply pipe_refusal_new(std::string code, std::string message);

// The socket's file name for a data folder: the path made absolute against
// the current folder and lexically normal (links not followed), trailing "/"
// removed, never lower-cased (Linux paths are case-sensitive), hashed.
[[nodiscard]] std::string pipe_name_for_data_dir(const std::filesystem::path& data_dir);

// The request, or unreadable_request / other_version. The version is judged
// first: a readable version other than 1 is other_version whatever else the
// payload holds.
[[nodiscard]] std::variant<PipeRequest, PipeRefusalCode> pipe_request_parse(std::span<const std::uint8_t> payload);

// The whole answer frame, length included; an answer over the limit becomes
// answer_too_large.
[[nodiscard]] std::vector<std::uint8_t> pipe_reply_encode(const PipeReply& reply);

// The payload length a frame's first four bytes announce.
[[nodiscard]] std::uint32_t pipe_frame_length(std::span<const std::uint8_t, kPipeLengthBytes> prefix);
// A frame around a payload (for clients and tests).
[[nodiscard]] std::vector<std::uint8_t> pipe_frame(std::string_view payload);

}  // namespace quillory
