/*
 * Writes the Vault and Windows Hello answers as JSON. Most are plain records written field by
 * field; the Vault's state is a variant whose current alternative decides which keys appear. The
 * revealed text takes a separate path: it is quoted into a buffer of its own and leaves as a
 * SecretText instead of passing through a JsonWriter.
 */
#include "desktop/payloads/answers/vault_answers.h"

#include <type_traits>
#include <utility>

namespace quillory {


void json_write(JsonWriter& w, const VaultStatus& v) {
  w.begin_object();
  std::visit(
      [&w](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        // The alternative is picked at compile time, since `expires_at` exists only in the
        // unlocked form and would not compile for the other two.
        if constexpr (std::is_same_v<Form, VaultNotSetUp>) {
          w.field("state", "notSetUp");
        } else if constexpr (std::is_same_v<Form, VaultLocked>) {
          w.field("state", "locked");
        } else {
          // Reached for whatever is not named above, so a new alternative needs its own branch.
          w.field("state", "unlocked").field("expiresAt", form.expires_at);
        }
      },
      v);
  w.end_object();
}

void json_write(JsonWriter& w, const VaultAdoptResult& v) {
  w.begin_object()
      .field("expiresAt", v.expires_at)
      .field("helloOff", v.hello_off)
      .field("tidyUp", v.tidy_up)
      .end_object();
}

void json_write(JsonWriter& w, const HelloStatus& v) {
  w.begin_object().field("supported", v.supported).field("enabled", v.enabled).end_object();
}


void json_write(JsonWriter& w, const VaultSettings& v) {
  w.begin_object().field("unlockMinutes", v.unlock_minutes).end_object();
}

void json_write(JsonWriter& w, const VaultKeyInfo& v) {
  w.begin_object()
      .field("keyId", v.key_id)
      .field("hasVault", v.has_vault)
      .field("own", v.own)
      .field("asks", v.asks)
      .end_object();
}

void json_write(JsonWriter& w, const UnvaultResult& v) {
  w.begin_object().field("note", v.note).field("picturesDropped", v.pictures_dropped).end_object();
}

void json_write(JsonWriter& w, const SealResult& v) {
  w.begin_object().field("note", v.note).field("backupNotRefreshed", v.backup_not_refreshed).end_object();
}

void json_write(JsonWriter& w, const SealBatchResult& v) {
  w.begin_object().field("count", v.count).field("backupNotRefreshed", v.backup_not_refreshed).end_object();
}

SecretText vault_reveal_answer(std::string&& plain_text) {
  // Comes before anything that can throw, so a failed allocation below still wipes the caller's
  // string.
  const WipeOnExit wipe_plain(plain_text);
  std::string out;
  // Must follow `out`: locals are destroyed in reverse order, so the wipe runs while the string
  // still exists.
  const WipeOnExit wipe_out(out);
  // Without this, appending could reallocate and free a block still holding part of the text.
  out.reserve(json_quoted_size(plain_text));
  json_append_quoted(out, plain_text);
  return SecretText::take(out);
}

}  // namespace quillory
