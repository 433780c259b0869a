// Reading a command's arguments from its invoke payload.
//
// Every command the page invokes carries its arguments as the members of one
// JSON object (or, for attachment_add, raw bytes). Before a handler does any
// work it reads each argument by its key into a typed value; the first
// argument that cannot be read rejects the command with a plain text:
//
//   invalid args `<key>` for command `<command>`: <reason>
//
// where the reason is "command <command> missing required key <key>",
// "command <command> expected a value for key <key> but the IPC call used a
// bytes payload", or the JSON reader's message for the value ("invalid type:
// null, expected struct NewNote", "missing field `files`" ...). The rejection
// is a bare text, not a CommandError, and no argument text ever reaches a log.
//
// The payload is parsed into a generic value, so within every object the keys
// are unique (a repeated key keeps its last value) and are visited in
// ascending byte order; records are read by their json_read (ADL) from the
// value of their key. Secret texts (Vault passphrases) are read with
// read_secret_arg, which moves the text into a SecretText and wipes the
// payload's copy.
//
//   auto ids = ipc_arg_string_list("note_trash", "ids", payload);
//   auto kind = read_arg<OrganizationKind>("organization_apply", "kind", payload);
//   auto colors = read_arg<std::vector<PaperColor>>("quick_capture_commit", "colors", payload);
//   auto stack = read_optional_arg<std::string>("pop_submit", "stackId", payload);
//   auto pass = read_secret_arg("vault_unlock", "passphrase", payload);
//   if (!kind) return reject(kind.error().text);   // the bare rejection text
//
// Reading touches only the payload it is given; payloads are not shared
// between calls, so no locking is involved.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/value/json_value.h"
#include "desktop/payloads/secret_text.h"

namespace quillory {

// The text with which a command whose argument could not be read is rejected.
struct ArgFailure {
  std::string text;

  bool operator==(const ArgFailure&) const = default;
};

template <class T>
using ArgResult = std::expected<T, ArgFailure>;

// What the page sent with one invoke: a JSON value or raw bytes. Any text in
// it may be a secret that was never read (a command can fail on an earlier
// argument), so every text of a JSON payload is overwritten with zero bytes
// when the payload is destroyed; for the same reason it cannot be copied.
class InvokePayload {
 public:
  explicit InvokePayload(nlohmann::json value) : body_(std::move(value)) {}
  [[nodiscard]] static InvokePayload raw(std::vector<std::uint8_t> bytes);
  InvokePayload(const InvokePayload&) = delete;
  InvokePayload& operator=(const InvokePayload&) = delete;
  InvokePayload(InvokePayload&&) noexcept = default;
  InvokePayload& operator=(InvokePayload&& other) noexcept;
  ~InvokePayload();

  // Overwrites every text value of a JSON payload with zero bytes and empties it.
  void wipe_texts() noexcept;

  // Parses the invoke's JSON text: one value, only white space after it, at
  // most 127 nested levels, valid UTF-8; objects keep the last of repeated keys.
  [[nodiscard]] static JsonResult<InvokePayload> parse(std::string_view text);

  [[nodiscard]] bool is_raw() const { return std::holds_alternative<std::vector<std::uint8_t>>(body_); }
  // The raw bytes (empty for a JSON payload).
  [[nodiscard]] std::span<const std::uint8_t> bytes() const;
  // The value of the member `key` of a JSON object payload; none when the key
  // is not there, the payload is not an object or is raw bytes.
  [[nodiscard]] const nlohmann::json* member(std::string_view key) const;
  [[nodiscard]] nlohmann::json* member(std::string_view key);
  // A view of a value inside this payload for the readers. A payload parsed
  // from text tells an integer written beyond 64 bits from a float.
  [[nodiscard]] JsonView view(const nlohmann::json& value) const {
    return JsonView::of(value, wide_ ? &*wide_ : nullptr);
  }

 private:
  std::variant<nlohmann::json, std::vector<std::uint8_t>> body_;
  // Parsed from text: its integers beyond 64 bits (their values stay where
  // they are when the payload moves).
  std::optional<JsonWideIntegers> wide_;
};

namespace args_detail {

// "invalid args `<key>` for command `<command>`: <reason>"
[[nodiscard]] ArgFailure failure(std::string_view command, std::string_view key, std::string_view reason);

// Finds the argument's value. A raw payload fails; a missing key fails when
// `required`, else gives nullptr.
[[nodiscard]] ArgResult<const nlohmann::json*> lookup(std::string_view command, std::string_view key,
                                                      const InvokePayload& payload, bool required);

}  // namespace args_detail

// A required argument: a missing key fails; null fails unless T reads null.
template <class T>
[[nodiscard]] ArgResult<T> read_arg(std::string_view command, std::string_view key, const InvokePayload& payload) {
  QUILLORY_TRY_ASSIGN(auto found, args_detail::lookup(command, key, payload, true));
  T out{};
  if (auto st = json_read(payload.view(*found), out); !st) {
    return std::unexpected(args_detail::failure(command, key, st.error().message));
  }
  return out;
}

// An optional argument: a missing key or null is absent.
template <class T>
[[nodiscard]] ArgResult<std::optional<T>> read_optional_arg(std::string_view command, std::string_view key,
                                                            const InvokePayload& payload) {
  QUILLORY_TRY_ASSIGN(auto found, args_detail::lookup(command, key, payload, false));
  if (found == nullptr || found->is_null()) return std::optional<T>{};
  T out{};
  if (auto st = json_read(payload.view(*found), out); !st) {
    return std::unexpected(args_detail::failure(command, key, st.error().message));
  }
  return std::optional<T>(std::move(out));
}

// A required secret text (a passphrase). The payload's copy is wiped.
[[nodiscard]] ArgResult<SecretText> read_secret_arg(std::string_view command, std::string_view key,
                                                    InvokePayload& payload);
// An optional secret text: a missing key or null is absent.
[[nodiscard]] ArgResult<std::optional<SecretText>> read_optional_secret_arg(std::string_view command,
                                                                            std::string_view key,
                                                                            InvokePayload& payload);

// A list of texts (ids, names, paths): a JSON array of strings.
[[nodiscard]] ArgResult<std::vector<std::string>> ipc_arg_string_list(std::string_view command, std::string_view key,
                                                                      const InvokePayload& payload);

}  // namespace quillory
