// Reading and writing "vault.json".
#include "core/vault/vault_sync_file.h"

#include <cstdint>
#include <limits>

#include "core/attachments/base64.h"
#include "core/sync/sync_file.h"
#include "core/time/time.h"

namespace quillory {

namespace {

using nlohmann::json;

// Shared by "wrappedMk" and the "wrapped" of each retired key, so changing it moves both checks.
constexpr std::size_t kWrappedBytes = 60;
constexpr std::size_t kKcvBytes = 40;
// Caps both tCost and pCost.
constexpr std::uint32_t kCostMax = 64;
constexpr std::uint32_t kMemoryMinKib = 8;
constexpr std::uint32_t kMemoryMaxKib = 1'048'576;

// Null stands for a missing member, so a caller can reject missing and wrongly typed in one test.
// The pointer refers into `object` and must not outlive it.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> key_id_of(const json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  const auto& id = v->get_ref<const std::string&>();
  if (!vault_kept_key_id_valid(id)) return std::nullopt;
  return id;
}

// The JSON parser stores an integer literal without a minus sign as unsigned, so -1, 1.5 and "3"
// in quotes all give none here. The comparison with `max` is done in 64 bits, before a caller
// narrows the value.
std::optional<std::uint64_t> unsigned_of(const json* v, std::uint64_t max) {
  if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
  const auto n = v->get<std::uint64_t>();
  if (n > max) return std::nullopt;
  return n;
}

Result<VaultKeyRecord> not_a_file() { return fail(CoreError::invalid_input(std::string(kNotASyncFile))); }

}  // namespace

std::vector<RetiredKey> sync_vault_retired_read(const json* value) {
  std::vector<RetiredKey> out;
  if (value == nullptr || !value->is_array()) return out;
  std::size_t looked = 0;
  for (const auto& item : *value) {
    // Counts items looked at, not items kept, so a malformed item still uses up one of the 64
    // places and a huge array of bad items ends the loop just as early.
    if (looked++ == kVaultFileRetiredMax) break;
    if (!item.is_object()) continue;
    auto id = key_id_of(member(item, "keyId"));
    if (!id) continue;
    auto wrapped = sync_bytes_member(item, "wrapped", SyncByteLength::exactly(kWrappedBytes));
    if (!wrapped) continue;
    out.push_back(RetiredKey{std::move(*id), std::move(*wrapped)});
  }
  return out;
}

Result<VaultKeyRecord> sync_vault_file_parse(std::string_view bytes) {
  // An error from the envelope goes back unchanged, which is how `sync_too_new` reaches the
  // caller; the checks below all answer `not_a_file`.
  QUILLORY_TRY_ASSIGN(auto object, sync_file_open(bytes, kVaultFileMaxBytes));
  VaultKeyRecord r;
  auto id = key_id_of(member(object, "keyId"));
  if (!id) return not_a_file();
  r.key_id = std::move(*id);
  // The limit is 9223372036854775807, so an accepted generation also fits a signed 64-bit integer.
  auto generation = unsigned_of(member(object, "generation"),
                                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!generation) return not_a_file();
  r.generation = *generation;
  const json* kdf = member(object, "kdf");
  if (kdf == nullptr || !kdf->is_string() || kdf->get_ref<const std::string&>() != "argon2id") return not_a_file();
  constexpr std::uint64_t u32 = std::numeric_limits<std::uint32_t>::max();
  auto m = unsigned_of(member(object, "mCostKib"), u32);
  auto t = unsigned_of(member(object, "tCost"), u32);
  auto p = unsigned_of(member(object, "pCost"), u32);
  if (!m || !t || !p) return not_a_file();
  // The values are still 64-bit here, so 4294967297 is refused instead of wrapping to 1, and the
  // casts below lose nothing. Argon2 needs 8 KiB for each lane: pCost 2 asks for at least 16, so
  // mCostKib 8 fails although it meets the general minimum.
  if (*p < 1 || *p > kCostMax || *t < 1 || *t > kCostMax || *m < kMemoryMinKib || *m > kMemoryMaxKib ||
      *m < 8 * *p) {
    return not_a_file();
  }
  r.m_cost_kib = static_cast<std::uint32_t>(*m);
  r.t_cost = static_cast<std::uint32_t>(*t);
  r.p_cost = static_cast<std::uint32_t>(*p);
  const json* made = member(object, "madeAt");
  if (made == nullptr || !made->is_string()) return not_a_file();
  auto made_at = time_stamp_from_text(made->get_ref<const std::string&>());
  if (!made_at) return not_a_file();
  r.made_at = *made_at;
  auto salt = sync_bytes_member(object, "salt", SyncByteLength::between(8, 64));
  auto wrapped = sync_bytes_member(object, "wrappedMk", SyncByteLength::exactly(kWrappedBytes));
  auto kcv = sync_bytes_member(object, "kcv", SyncByteLength::exactly(kKcvBytes));
  if (!salt || !wrapped || !kcv) return not_a_file();
  r.salt = std::move(*salt);
  r.wrapped_mk = std::move(*wrapped);
  r.kcv = std::move(*kcv);
  r.retired = sync_vault_retired_read(member(object, "retired"));
  return r;
}

// The order of assignment does not matter, because the JSON object keeps its members sorted by
// name. Nothing is validated here; `sync_vault_file_roundtrip` is the check.
std::string sync_vault_file_write(const VaultKeyRecord& record) {
  json out = json::object();
  out["keyId"] = record.key_id;
  out["generation"] = record.generation;
  out["madeAt"] = time_format_stamp(record.made_at);
  out["kdf"] = "argon2id";
  out["mCostKib"] = record.m_cost_kib;
  out["tCost"] = record.t_cost;
  out["pCost"] = record.p_cost;
  out["salt"] = base64_encode(record.salt);
  out["wrappedMk"] = base64_encode(record.wrapped_mk);
  out["kcv"] = base64_encode(record.kcv);
  // An empty list leaves the member out, which the reader turns back into an empty list.
  if (!record.retired.empty()) {
    json retired = json::array();
    for (std::size_t i = 0; i < record.retired.size() && i < kVaultFileRetiredMax; ++i) {
      retired.push_back(
          json{{"keyId", record.retired[i].key_id}, {"wrapped", base64_encode(record.retired[i].wrapped)}});
    }
    out["retired"] = std::move(retired);
  }
  return sync_file_write(std::move(out));
}

// Uses the parser as the only validator, so writer and reader cannot disagree about what is
// publishable. A bad retired key does not give none: it is just absent from the answer.
std::optional<VaultKeyRecord> sync_vault_file_roundtrip(const VaultKeyRecord& record) {
  auto read = sync_vault_file_parse(sync_vault_file_write(record));
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace quillory
