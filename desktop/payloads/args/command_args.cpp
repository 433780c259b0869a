/*
 * Holds the payload of one invoke and the shared steps for reading arguments from it. A reader
 * calls lookup, which tells a raw payload and a missing key apart, then reads the value and wraps
 * any failure in the common rejection text. Secrets take a separate path that needs a mutable
 * payload, because the text is taken out of it. The payload wipes the JSON texts it still holds
 * when it is destroyed or assigned over.
 */
#include "desktop/payloads/args/command_args.h"

namespace quillory {

namespace {

// Walks down through arrays and objects to each string value. Iterating over an object yields its
// values, so the keys are left as they are.
void wipe_json_texts(nlohmann::json& value) noexcept {
  if (value.is_string()) {
    wipe_string(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_json_texts(element);
  }
}

}  // namespace

InvokePayload& InvokePayload::operator=(InvokePayload&& other) noexcept {
  // Without this check a self-assignment would wipe the payload's own texts.
  if (this != &other) {
    // The old texts must be wiped before the move replaces them, since afterwards they can no
    // longer be reached.
    wipe_texts();
    body_ = std::move(other.body_);
    wide_ = std::move(other.wide_);
  }
  return *this;
}

InvokePayload::~InvokePayload() { wipe_texts(); }

void InvokePayload::wipe_texts() noexcept {
  // get_if gives null for raw bytes, so a bytes payload is left untouched.
  if (auto* value = std::get_if<nlohmann::json>(&body_)) wipe_json_texts(*value);
}

InvokePayload InvokePayload::raw(std::vector<std::uint8_t> bytes) {
  // The constructor takes JSON only, so the payload starts as a null value and its body is then
  // replaced by the bytes.
  InvokePayload payload(nlohmann::json{});
  payload.body_ = std::move(bytes);
  return payload;
}

JsonResult<InvokePayload> InvokePayload::parse(std::string_view text) {
  JsonWideIntegers wide;
  auto value = json_parse_value(text, &wide);
  if (!value) return json_fail(std::move(value.error()));
  InvokePayload payload(std::move(*value));
  // The integers noted while parsing must travel with the value, because view() passes them on to
  // the readers.
  payload.wide_ = std::move(wide);
  return payload;
}

// The span points into the payload and is valid only while its body stays in place.
std::span<const std::uint8_t> InvokePayload::bytes() const {
  if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&body_)) return *raw;
  return {};
}

const nlohmann::json* InvokePayload::member(std::string_view key) const {
  const auto* value = std::get_if<nlohmann::json>(&body_);
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto it = value->find(std::string(key));
  return it == value->end() ? nullptr : &*it;
}

nlohmann::json* InvokePayload::member(std::string_view key) {
  // The cast is sound because this overload runs on a non-const payload; it reuses the const
  // lookup instead of repeating it.
  return const_cast<nlohmann::json*>(std::as_const(*this).member(key));
}

namespace args_detail {

ArgFailure failure(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return ArgFailure{std::move(text)};
}

ArgResult<const nlohmann::json*> lookup(std::string_view command, std::string_view key, const InvokePayload& payload,
                                        bool required) {
  // Has to come before the key lookup: member() gives nullptr for raw bytes too, so an optional
  // argument would otherwise pass as absent.
  if (payload.is_raw()) {
    std::string reason = "command ";
    reason.append(command).append(" expected a value for key ").append(key).append(
        " but the IPC call used a bytes payload");
    return std::unexpected(failure(command, key, reason));
  }
  const nlohmann::json* value = payload.member(key);
  if (value == nullptr && required) {
    std::string reason = "command ";
    reason.append(command).append(" missing required key ").append(key);
    return std::unexpected(failure(command, key, reason));
  }
  // A JSON null under the key counts as found and gives a non-null pointer; what null means is
  // left to the caller.
  return value;
}

}  // namespace args_detail

namespace {

// Reads the secret at an already looked-up value; null only where `optional`.
ArgResult<std::optional<SecretText>> take_secret(std::string_view command, std::string_view key,
                                                 InvokePayload& payload, bool required) {
  QUILLORY_TRY_ASSIGN(auto found, args_detail::lookup(command, key, payload, required));
  // A null for a required secret is not caught here and fails the string check below as "invalid
  // type: null, expected a string".
  if (found == nullptr || (!required && found->is_null())) return std::optional<SecretText>{};
  // lookup gives a const pointer, so the member is fetched again in mutable form for take().
  nlohmann::json* value = payload.member(key);
  if (!value->is_string()) {
    // Not a text, so no secret text is quoted in the message.
    return std::unexpected(
        args_detail::failure(command, key, payload.view(*value).invalid_type("a string").message));
  }
  return std::optional<SecretText>(SecretText::take(value->get_ref<std::string&>()));
}

}  // namespace

ArgResult<SecretText> read_secret_arg(std::string_view command, std::string_view key, InvokePayload& payload) {
  QUILLORY_TRY_ASSIGN(auto secret, take_secret(command, key, payload, true));
  // Dereferencing is valid because with `required` set take_secret returns either a failure or a
  // secret, not an empty optional.
  return std::move(*secret);
}

ArgResult<std::optional<SecretText>> read_optional_secret_arg(std::string_view command, std::string_view key,
                                                              InvokePayload& payload) {
  return take_secret(command, key, payload, false);
}

ArgResult<std::vector<std::string>> ipc_arg_string_list(std::string_view command, std::string_view key,
                                                        const InvokePayload& payload) {
  return read_arg<std::vector<std::string>>(command, key, payload);
}

}  // namespace quillory
