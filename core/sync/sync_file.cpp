// The sync file envelope and the shared member readers.
#include "core/sync/sync_file.h"

#include <cstdlib>

#include "core/attachments/base64.h"
#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

CoreError not_a_sync_file() { return CoreError::invalid_input(std::string(kNotASyncFile)); }

}  // namespace

Result<nlohmann::json> sync_file_open(std::string_view bytes, std::size_t largest) {
  // The limit is inclusive: a text of exactly `largest` bytes is still parsed.
  if (bytes.size() > largest) return fail(not_a_sync_file());
  auto parsed = json_parse_value(bytes);
  if (!parsed || !parsed->is_object()) return fail(not_a_sync_file());
  nlohmann::json object = std::move(*parsed);
  const auto fmt = object.find("fmt");
  // Only an integer written without sign, fraction or exponent reads as unsigned.
  if (fmt == object.end() || !fmt->is_number_unsigned()) return fail(not_a_sync_file());
  const auto version = fmt->get<std::uint64_t>();
  // Newer versions are told apart first, so the next check can only catch 0: "fmt" 2 gives
  // sync_too_new, 0 gives invalid_input, and 1 goes on.
  if (version > 1) return fail(CoreError(ErrorCode::sync_too_new));
  if (version != 1) return fail(not_a_sync_file());
  // Removing the member lets callers see only the record's own fields; sync_file_write puts it
  // back.
  object.erase(fmt);
  return object;
}

std::string sync_file_write(nlohmann::json object) {
  // This must come before the assignment, because operator[] would silently turn a null value into
  // an object and throws on other non-object types.
  if (!object.is_object()) std::abort();  // every file writer builds an object
  object["fmt"] = 1U;
  JsonWriter w;
  w.generic(object);
  return w.take();
}

std::optional<std::string> sync_ulid_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  // The reference avoids a copy while checking; the text is copied only when it is returned.
  const auto& text = it->get_ref<const std::string&>();
  if (!ulid_text_is_valid(text)) return std::nullopt;
  return text;
}

std::optional<std::vector<std::uint8_t>> sync_bytes_member(const nlohmann::json& object, std::string_view key,
                                                          SyncByteLength length) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  auto bytes = base64_decode(it->get_ref<const std::string&>());
  // Both bounds are inclusive and count decoded bytes, not Base64 characters: with exactly(32), 32
  // bytes pass while 31 and 33 give none.
  if (!bytes || bytes->size() < length.min || bytes->size() > length.max) return std::nullopt;
  return bytes;
}

}  // namespace quillory
