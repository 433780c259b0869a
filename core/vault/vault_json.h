// The Vault's small JSON values: the Windows Hello enrollment (settings
// "windowsHello"), the stale credential list ("windowsHelloStale"), the kept
// key list ("vaultKeysKept") and the retired key list of the drive's key
// record (vault_remote.retired). Writers give compact text; readers of the
// two lists and of the retired key list never fail, they drop what does not
// pass. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_error.h"

namespace quillory {

inline constexpr std::string_view kHelloCredentialPrefix = "Quillory.VaultHello.";
inline constexpr std::size_t kHelloStaleMax = 8, kVaultKeysKeptMax = 16, kVaultJsonValueMax = 4096;

struct Enrollment {
  std::string credential;
  std::vector<std::uint8_t> challenge;  // 32 bytes in a valid record
  std::vector<std::uint8_t> wrapped;    // 60 bytes in a valid record
  bool operator==(const Enrollment&) const = default;
};

// {"credential":…,"challenge":[…],"wrapped":[…]}, bytes as decimal numbers.
[[nodiscard]] std::string enrollment_to_json(const Enrollment& e);
// Object (any key order, unknown keys skipped, no key twice, all three
// required) or the array form [credential, challenge, wrapped].
[[nodiscard]] JsonResult<Enrollment> json_parse_hello_enrollment(std::string_view text);

// 20 to 100 bytes, the prefix first, then only ASCII letters, digits, "." and "-".
[[nodiscard]] bool hello_credential_name_valid(std::string_view name);
// The valid credential of a record: a valid name, 32-byte challenge, 60-byte wrapped.
[[nodiscard]] bool hello_enrollment_valid(const Enrollment& e);

// The stale list as read: empty for over-long or non-array text; only valid
// names, the last 8.
[[nodiscard]] std::vector<std::string> hello_stale_list_parse(std::string_view text);
// The kept key list as read: empty for non-array text; only strings of 1 to 64
// ASCII letters or digits, the last 16.
[[nodiscard]] std::vector<std::string> vault_keys_kept_parse(std::string_view text);
[[nodiscard]] bool vault_kept_key_id_valid(std::string_view id);
// A JSON array of strings: the last `keep` items.
[[nodiscard]] std::string vault_string_list_json(const std::vector<std::string>& items, std::size_t keep);

// An array of two-string arrays; anything else fails the whole list.
[[nodiscard]] JsonResult<std::vector<std::pair<std::string, std::string>>> json_parse_string_pair_list(
    std::string_view text);

struct RetiredKey {
  std::string key_id;
  std::vector<std::uint8_t> wrapped;

  bool operator==(const RetiredKey&) const = default;
};

// [[key id, standard Base64 of wrapped], …] in order; "[]" when empty.
[[nodiscard]] std::string vault_retired_list_json(const std::vector<RetiredKey>& keys);
// Pairs whose text is canonical Base64 become entries, in order; the others go.
[[nodiscard]] std::vector<RetiredKey> vault_retired_list_decode(std::vector<std::pair<std::string, std::string>> pairs);
// The stored text read back; text not of the list's form gives an empty list.
[[nodiscard]] std::vector<RetiredKey> vault_retired_list_parse(std::string_view text);
// Whether the stored text is of the list's form at all (decodable pairs aside).
[[nodiscard]] bool vault_retired_list_well_formed(std::string_view text);

}  // namespace quillory
