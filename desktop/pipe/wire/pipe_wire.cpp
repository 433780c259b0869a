/*
 * Turns request payloads into PipeRequest values and replies into length-prefixed JSON frames, and
 * derives the socket's file name from the data folder. Parsing reports trouble as a
 * PipeRefusalCode, which pipe_refusal turns into a reply through one table of codes and messages.
 * Encoding writes a reply as JSON text, swaps an oversized one for a refusal, then frames it.
 * Nothing here touches a socket or keeps state between calls.
 */
#include "desktop/pipe/wire/pipe_wire.h"

#include <array>
#include <optional>
#include <system_error>

#include "core/crypto/sha256.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

namespace {

struct RefusalText {
  std::string_view code;
  std::string_view message;
};

// Indexed by the numeric value of PipeRefusalCode, so rows must stay in the enum's order:
// other_version is 3 and picks the fourth row. A new code needs its row at the same position and a
// larger array size.
constexpr std::array<RefusalText, 8> kRefusals = {{
    {"request_too_large", "That request is too large for Quillory."},
    {"unreadable_request", "Quillory couldn't read that request."},
    {"unknown_tool", "Quillory has no tool by that name."},
    {"other_version", "Quillory and its Claude connection are different versions. Update Quillory."},
    {"connection_off", "The Claude connection is off. Turn it on in Quillory's Settings > General."},
    {"no_store", "Quillory couldn't open your notes. Open Quillory to see why."},
    {"failed", "Quillory couldn't do that. Try again."},
    {"answer_too_large", "That answer is too large. Ask for less at a time."},
}};

constexpr std::uint32_t kProtocolVersion = 1;

// "version" as the protocol reads it: an integer written without fraction or
// exponent, 0 to 4,294,967,295.
std::optional<std::uint32_t> version_of(const JsonView& v) {
  // The range is checked before the cast, because 4294967297 cut to 32 bits would become 1 and
  // pass as the current version.
  if (v.type() != JsonType::unsigned_int || v.as_unsigned() > 0xffffffffu) return std::nullopt;
  return static_cast<std::uint32_t>(v.as_unsigned());
}

std::string answer_text(const PipeReply& reply) {
  if (const auto* refused = reply.refusal()) {
    // These keys are written by hand, so their order here is what keeps "code" ahead of "message"
    // in the answer.
    JsonWriter w;
    w.begin_object();
    w.key("refused");
    w.begin_object();
    w.key("code");
    w.string(refused->code);
    w.key("message");
    w.string(refused->message);
    w.end_object();
    w.end_object();
    return w.take();
  }
  // Generic objects hold their members sorted by name, byte by byte, which
  // is the order the answer is written in.
  JsonWriter w;
  w.begin_object();
  w.key("ok");
  w.generic(std::get<nlohmann::json>(reply.value));
  w.end_object();
  return w.take();
}

}  // namespace

std::string_view pipe_refusal_code_text(PipeRefusalCode code) { return kRefusals[static_cast<std::size_t>(code)].code; }

std::string_view pipe_refusal_message(PipeRefusalCode code) {
  return kRefusals[static_cast<std::size_t>(code)].message;
}

PipeReply pipe_refusal(PipeRefusalCode code) {
  return PipeReply{PipeRefusal{std::string(pipe_refusal_code_text(code)), std::string(pipe_refusal_message(code))}};
}

PipeReply pipe_refusal_new(std::string code, std::string message) {
  return PipeReply{PipeRefusal{std::move(code), std::move(message)}};
}

std::string pipe_name_for_data_dir(const std::filesystem::path& data_dir) {
  std::filesystem::path path = data_dir;
  std::error_code ec;
  // An empty path is hashed as it is, and a path that can't be made absolute is hashed as given,
  // so a name always results.
  if (!path.empty()) {
    auto absolute = std::filesystem::absolute(path, ec);
    if (!ec) path = absolute.lexically_normal();
  }
  // Normalising keeps a trailing slash, so it is cut here: "/home/u/./notes/" and "/home/u/notes"
  // both hash as "/home/u/notes" and lead to the same socket.
  std::string text = path.native();
  while (!text.empty() && text.back() == '/') text.pop_back();
  const auto digest = sha256_digest(text);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "quillory-";
  // Half of the 32-byte digest is used, high four bits first, so byte 0x3a adds "3a". The whole
  // name is 46 characters, which leaves room for the folder in a Unix socket address.
  for (std::size_t i = 0; i < 16; ++i) {
    name.push_back(kHex[digest[i] >> 4]);
    name.push_back(kHex[digest[i] & 0xf]);
  }
  return name + ".sock";
}

std::variant<PipeRequest, PipeRefusalCode> pipe_request_parse(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto doc = JsonDocument::parse(text);
  if (!doc || !doc->root().is_object()) return PipeRefusalCode::unreadable_request;
  const JsonView root = doc->root();

  // The three members the protocol knows, with how often each was given.
  struct Member {
    // The count exposes a repeated member, since value alone would just keep the last one.
    std::optional<JsonView> value;
    std::size_t count = 0;
  };
  Member version, tool, args;
  auto seen = root.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
    Member* m = key == "version" ? &version : key == "tool" ? &tool : key == "args" ? &args : nullptr;
    if (m != nullptr) {
      m->value = value;
      ++m->count;
    }
    return {};
  });
  if (!seen) return PipeRefusalCode::unreadable_request;

  // First the version alone, whatever the other members hold.
  if (version.count != 1) return PipeRefusalCode::unreadable_request;
  const auto number = version_of(*version.value);
  if (!number) return PipeRefusalCode::unreadable_request;
  // {"version":2,"tool":5} ends here as other_version, although its tool would be unreadable in
  // version 1.
  if (*number != kProtocolVersion) return PipeRefusalCode::other_version;

  // Then the whole request.
  if (tool.count != 1 || args.count > 1 || !tool.value->is_string()) return PipeRefusalCode::unreadable_request;
  PipeRequest request{*number, std::string(tool.value->as_string()), nullptr};
  if (args.value) {
    auto value = args.value->to_value();
    if (!value) return PipeRefusalCode::unreadable_request;
    request.args = std::move(*value);
  }
  return request;
}

std::vector<std::uint8_t> pipe_reply_encode(const PipeReply& reply) {
  std::string text = answer_text(reply);
  // The limit covers the JSON text without its four length bytes: 4194304 bytes pass, one more is
  // replaced. Refusals with long messages are measured too.
  if (text.size() > kPipeAnswerMaxBytes) text = answer_text(pipe_refusal(PipeRefusalCode::answer_too_large));
  return pipe_frame(text);
}

std::uint32_t pipe_frame_length(std::span<const std::uint8_t, kPipeLengthBytes> prefix) {
  // Bytes 2c 01 00 00 give 0x2c + 0x100 = 300. Each byte is widened to unsigned before shifting,
  // so a high last byte can't reach a sign bit. No limit is applied; that is left to the caller.
  return static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
         static_cast<std::uint32_t>(prefix[2]) << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
}

std::vector<std::uint8_t> pipe_frame(std::string_view payload) {
  std::vector<std::uint8_t> frame(kPipeLengthBytes + payload.size());
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Shifting makes the order independent of the machine: 300 is written as 44, 1, 0, 0. The length
  // has 32 bits, so a payload must stay under 4 GiB.
  for (std::size_t i = 0; i < kPipeLengthBytes; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::copy(payload.begin(), payload.end(), frame.begin() + kPipeLengthBytes);
  return frame;
}

}  // namespace quillory
