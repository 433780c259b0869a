/*
 * Turns the Vault's small records into JSON text and back, without touching the store. The
 * enrollment reader is strict and reports an error for a wrong type, a missing field or a repeated
 * one; whether names and lengths are acceptable is a separate check made afterwards. The string
 * lists go through one lenient filter that drops bad items and keeps the newest. The retired key
 * list is read in two stages, first its shape as pairs of strings, then the Base64 of each pair.
 */
#include "core/vault/vault_json.h"

#include <algorithm>

#include "core/attachments/base64.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/text/ascii.h"

namespace quillory {

namespace {

void write_bytes(JsonWriter& w, const std::vector<std::uint8_t>& bytes) {
  w.begin_array();
  for (std::uint8_t b : bytes) w.number(b);
  w.end_array();
}

// The first element that is not a whole number from 0 to 255 fails the whole array. The length is
// not checked here; hello_enrollment_valid does that.
JsonResult<std::vector<std::uint8_t>> read_bytes(const JsonView& v) {
  if (!v.is_array()) return std::unexpected(v.invalid_type("an array of bytes"));
  std::vector<std::uint8_t> out;
  QUILLORY_TRY(v.for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
    if (!e.is_integer()) return std::unexpected(e.invalid_type("a byte"));
    // Negative values are turned away first, so the unsigned reading and the cast below see only
    // non-negative numbers.
    if (e.type() == JsonType::signed_int && e.as_signed() < 0) return std::unexpected(e.invalid_value("a byte"));
    if (e.as_unsigned() > 255) return std::unexpected(e.invalid_value("a byte"));
    out.push_back(static_cast<std::uint8_t>(e.as_unsigned()));
    return {};
  }));
  return out;
}

JsonResult<std::string> read_string(const JsonView& v) {
  if (!v.is_string()) return std::unexpected(v.invalid_type("a string"));
  return std::string(v.as_string());
}

// Text that does not parse or is not an array gives an empty list. Order is kept, and the limit
// counts only items that passed, so rejected ones take no place from good ones.
template <class Keep>
std::vector<std::string> filtered_strings(std::string_view text, std::size_t last, Keep keep) {
  std::vector<std::string> out;
  auto doc = JsonDocument::parse(text);
  if (!doc || !doc->root().is_array()) return out;
  (void)doc->root().for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
    if (e.is_string() && keep(e.as_string())) out.emplace_back(e.as_string());
    return {};
  });
  // With 10 items and a limit of 8, the first two are erased. The size test keeps the end iterator
  // from stepping back past the beginning.
  if (out.size() > last) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(last));
  return out;
}

}  // namespace

std::string enrollment_to_json(const Enrollment& e) {
  JsonWriter w;
  w.begin_object().key("credential").string(e.credential).key("challenge");
  write_bytes(w, e.challenge);
  w.key("wrapped");
  write_bytes(w, e.wrapped);
  w.end_object();
  return w.take();
}

// Fills a local Enrollment that is returned only on full success, so a caller gets no half-read
// record.
JsonResult<Enrollment> json_parse_hello_enrollment(std::string_view text) {
  QUILLORY_TRY_ASSIGN(auto doc, JsonDocument::parse(text));
  const JsonView root = doc.root();
  Enrollment e;
  if (root.is_array()) {
    // With exactly three elements, index 0 is the credential, 1 the challenge and 2 the wrapped
    // key.
    if (root.size() != 3) return std::unexpected(root.error("invalid length " + std::to_string(root.size()) + ", expected 3"));
    JsonStatus st;
    QUILLORY_TRY(root.for_each_element([&](std::size_t i, const JsonView& v) -> JsonStatus {
      if (i == 0) {
        QUILLORY_TRY_ASSIGN(e.credential, read_string(v));
      } else {
        QUILLORY_TRY_ASSIGN(auto b, read_bytes(v));
        (i == 1 ? e.challenge : e.wrapped) = std::move(b);
      }
      return {};
    }));
    return e;
  }
  if (!root.is_object()) return std::unexpected(root.invalid_type("an enrollment"));
  // Indexed by the number given to each field below; it serves both the duplicate check and the
  // search for missing fields.
  bool seen[3] = {false, false, false};
  QUILLORY_TRY(root.for_each_member([&](std::string_view key, const JsonView& v) -> JsonStatus {
    int index = key == "credential" ? 0 : key == "challenge" ? 1 : key == "wrapped" ? 2 : -1;
    // Unknown keys are skipped without looking at their value, and may repeat.
    if (index < 0) return {};
    if (seen[index]) return std::unexpected(v.error_at_key("duplicate field `" + std::string(key) + "`"));
    seen[index] = true;
    if (index == 0) {
      QUILLORY_TRY_ASSIGN(e.credential, read_string(v));
      return {};
    }
    QUILLORY_TRY_ASSIGN(auto b, read_bytes(v));
    (index == 1 ? e.challenge : e.wrapped) = std::move(b);
    return {};
  }));
  // The order must match the indexes used for seen. If several fields are missing, the first in
  // this order is reported.
  const char* names[3] = {"credential", "challenge", "wrapped"};
  for (int i = 0; i < 3; ++i) {
    if (!seen[i]) return std::unexpected(root.error_at_end(json_msg_missing_field(names[i])));
  }
  return e;
}

// The size is in bytes. The upper limit leaves room for the usual 84-byte name, and the character
// rule covers the prefix too, whose dots it must therefore allow.
bool hello_credential_name_valid(std::string_view name) {
  if (name.size() < kHelloCredentialPrefix.size() || name.size() > 100) return false;
  if (!name.starts_with(kHelloCredentialPrefix)) return false;
  return std::ranges::all_of(name, [](char c) { return ascii_alnum(c) || c == '.' || c == '-'; });
}

bool hello_enrollment_valid(const Enrollment& e) {
  return hello_credential_name_valid(e.credential) && e.challenge.size() == 32 && e.wrapped.size() == 60;
}

std::vector<std::string> hello_stale_list_parse(std::string_view text) {
  if (text.size() > kVaultJsonValueMax) return {};
  return filtered_strings(text, kHelloStaleMax, hello_credential_name_valid);
}

bool vault_kept_key_id_valid(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, ascii_alnum);
}

std::vector<std::string> vault_keys_kept_parse(std::string_view text) {
  return filtered_strings(text, kVaultKeysKeptMax, vault_kept_key_id_valid);
}

// Trims from the front as the readers do: 9 items with a keep of 8 start at index 1. Items are
// written unchecked; validity is tested on reading.
std::string vault_string_list_json(const std::vector<std::string>& items, std::size_t keep) {
  const std::size_t from = items.size() > keep ? items.size() - keep : 0;
  JsonWriter w;
  w.begin_array();
  for (std::size_t i = from; i < items.size(); ++i) w.string(items[i]);
  w.end_array();
  return w.take();
}

JsonResult<std::vector<std::pair<std::string, std::string>>> json_parse_string_pair_list(std::string_view text) {
  QUILLORY_TRY_ASSIGN(auto doc, JsonDocument::parse(text));
  const JsonView root = doc.root();
  if (!root.is_array()) return std::unexpected(root.invalid_type("a list of pairs"));
  std::vector<std::pair<std::string, std::string>> out;
  QUILLORY_TRY(root.for_each_element([&](std::size_t, const JsonView& pair) -> JsonStatus {
    if (!pair.is_array()) return std::unexpected(pair.invalid_type("a pair of strings"));
    // Must come before the inner walk, which uses the element's index to write into an array of
    // two.
    if (pair.size() != 2) return std::unexpected(pair.error("invalid length " + std::to_string(pair.size()) + ", expected 2"));
    std::string parts[2];
    QUILLORY_TRY(pair.for_each_element([&](std::size_t i, const JsonView& s) -> JsonStatus {
      QUILLORY_TRY_ASSIGN(parts[i], read_string(s));
      return {};
    }));
    out.emplace_back(std::move(parts[0]), std::move(parts[1]));
    return {};
  }));
  return out;
}

std::string vault_retired_list_json(const std::vector<RetiredKey>& keys) {
  JsonWriter w;
  w.begin_array();
  for (const RetiredKey& k : keys) w.begin_array().string(k.key_id).string(base64_encode(k.wrapped)).end_array();
  w.end_array();
  return w.take();
}

// Takes the pairs by value, so each id can be moved into its entry instead of copied.
std::vector<RetiredKey> vault_retired_list_decode(std::vector<std::pair<std::string, std::string>> pairs) {
  std::vector<RetiredKey> out;
  for (auto& [id, text] : pairs) {
    if (auto bytes = base64_decode(text)) out.push_back(RetiredKey{std::move(id), std::move(*bytes)});
    text.clear();
  }
  return out;
}

// An empty result can mean an empty list, a malformed one, or one whose pairs all failed to
// decode; vault_retired_list_well_formed tells the malformed case apart.
std::vector<RetiredKey> vault_retired_list_parse(std::string_view text) {
  auto pairs = json_parse_string_pair_list(text);
  if (!pairs) return {};
  return vault_retired_list_decode(std::move(*pairs));
}

bool vault_retired_list_well_formed(std::string_view text) { return json_parse_string_pair_list(text).has_value(); }

}  // namespace quillory
