#include "desktop/payloads/answers/vault_answers.h"

#include <type_traits>

namespace quillory {

void json_write(JsonWriter& w, const VaultStatus& v) {
  w.begin_object();
  std::visit(
      [&w](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, VaultNotSetUp>) {
          w.field("state", "notSetUp");
        } else if constexpr (std::is_same_v<Form, VaultLocked>) {
          w.field("state", "locked");
        } else {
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

}  // namespace quillory
