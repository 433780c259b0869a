// The answers of the Vault and Windows Hello commands: the Vault's state and
// settings, a Vault key found on a drive, the outcome of adopting it, the
// results of sealing and unsealing, whether Windows Hello can be and is used,
// and the revealed text of a sealed note.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. `VaultStatus` is tagged by its first key `state`; only its unlocked
// form has a second key.
//
// A revealed text must not outlive its use anywhere in memory: its answer is
// built in one buffer sized exactly beforehand, so that no growing buffer
// leaves a copy behind, and handed over as a SecretText, which zeroes its
// buffer when released. The shell reads the answer through `view()` and drops
// it once sent.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/json/json_writer.h"
#include "core/settings/vault_settings.h"
#include "core/store/records/note_record.h"
#include "core/time/time.h"
#include "desktop/payloads/secret_text.h"

namespace quillory {

// {"state":"notSetUp"}, {"state":"locked"} or {"state":"unlocked","expiresAt":..}.
struct VaultNotSetUp {};
struct VaultLocked {};
struct VaultUnlocked {
  Timestamp expires_at{};  // when the unlock ends
};
using VaultStatus = std::variant<VaultNotSetUp, VaultLocked, VaultUnlocked>;

struct VaultAdoptResult {
  std::optional<Timestamp> expires_at;  // when the Vault locks again
  bool hello_off = false;
  std::optional<std::string> tidy_up;
};

struct HelloStatus {
  bool supported = false;
  bool enabled = false;
};

// A Vault key found on a drive, waiting for the user's decision.
struct VaultKeyInfo {
  std::string key_id;
  bool has_vault = false;
  bool own = false;
  bool asks = false;
};

struct UnvaultResult {
  Note note;
  std::uint32_t pictures_dropped = 0;
};

// A seal of one note; `backup_not_refreshed` when today's backup could not be
// replaced afterwards (the seal stands).
struct SealResult {
  Note note;
  bool backup_not_refreshed = false;
};

struct SealBatchResult {
  std::uint32_t count = 0;
  bool backup_not_refreshed = false;
};

void json_write(JsonWriter& w, const VaultStatus& v);
void json_write(JsonWriter& w, const VaultAdoptResult& v);
void json_write(JsonWriter& w, const HelloStatus& v);
void json_write(JsonWriter& w, const VaultSettings& v);
void json_write(JsonWriter& w, const VaultKeyInfo& v);
void json_write(JsonWriter& w, const UnvaultResult& v);
void json_write(JsonWriter& w, const SealResult& v);
void json_write(JsonWriter& w, const SealBatchResult& v);

// The bare JSON string of a revealed sealed note's text. `plain_text` is
// overwritten with zero bytes over its whole capacity and emptied before this
// returns, on every path.
[[nodiscard]] SecretText vault_reveal_answer(std::string&& plain_text);

}  // namespace quillory
