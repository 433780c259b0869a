// Reading and writing the sealed body record.
#include "core/sync/sealed_body.h"

#include "core/attachments/base64.h"
#include "core/sync/sync_file.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

constexpr std::size_t kKeyIdMaxChars = 64;
constexpr std::size_t kNonceBytes = 12;
// A ciphertext of exactly this length is a tag with no text before it, which is still accepted.
constexpr std::size_t kTagBytes = 16;
// The members that have fields of their own. A member added to the record must be listed here too,
// or reading would also store it among the unknown ones.
constexpr std::string_view kKnown[] = {"keyId", "nonce", "ct", "labelNonce", "labelCt"};

}  // namespace

std::optional<SealedBody> sync_sealed_body_read(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  SealedBody body;
  const auto key_id = value.find("keyId");
  if (key_id == value.end() || !key_id->is_string()) return std::nullopt;
  body.key_id = key_id->get<std::string>();
  // The limit counts characters, not bytes: 64 letters of two bytes each take 128 bytes and still
  // pass.
  const std::size_t chars = text_scalar_count(body.key_id);
  if (chars < 1 || chars > kKeyIdMaxChars) return std::nullopt;

  // One missing or wrongly sized member refuses the whole record, so a caller never gets a
  // half-filled body.
  auto nonce = sync_bytes_member(value, "nonce", SyncByteLength::exactly(kNonceBytes));
  if (!nonce) return std::nullopt;
  auto ct = sync_bytes_member(value, "ct", SyncByteLength::at_least(kTagBytes));
  if (!ct) return std::nullopt;
  auto label_nonce = sync_bytes_member(value, "labelNonce", SyncByteLength::exactly(kNonceBytes));
  if (!label_nonce) return std::nullopt;
  auto label_ct = sync_bytes_member(value, "labelCt", SyncByteLength::at_least(kTagBytes));
  if (!label_ct) return std::nullopt;
  body.nonce = std::move(*nonce);
  body.ciphertext = std::move(*ct);
  body.label_nonce = std::move(*label_nonce);
  body.label_ct = std::move(*label_ct);

  // Everything is copied first and the known keys are then erased, which leaves just the members
  // this reader does not understand.
  for (const auto& [key, member] : value.items()) body.kept.emplace(key, member);
  for (const std::string_view key : kKnown) body.kept.erase(std::string(key));
  return body;
}

nlohmann::json sync_sealed_body_write(const SealedBody& body) {
  nlohmann::json out = nlohmann::json::object();
  // Kept members go in first, so a known key among them is overwritten by the field's value.
  for (const auto& [key, member] : body.kept) out[key] = member;
  out["keyId"] = body.key_id;
  out["nonce"] = base64_encode(body.nonce);
  out["ct"] = base64_encode(body.ciphertext);
  out["labelNonce"] = base64_encode(body.label_nonce);
  out["labelCt"] = base64_encode(body.label_ct);
  return out;
}

}  // namespace quillory
