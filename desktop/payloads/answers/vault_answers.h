// The answers of the Vault and Windows Hello commands that are not notes: the
// Vault's state, the outcome of adopting a Vault key from a drive and whether
// Windows Hello can be and is used.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. `VaultStatus` is tagged by its first key `state`; only its unlocked
// form has a second key.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/json/json_writer.h"
#include "core/time/time.h"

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

void json_write(JsonWriter& w, const VaultStatus& v);
void json_write(JsonWriter& w, const VaultAdoptResult& v);
void json_write(JsonWriter& w, const HelloStatus& v);

}  // namespace quillory
