/*
 * Writes the store's state as one object whose first key tells the page which form it has.
 */
#include "desktop/payloads/answers/store_answers.h"

#include <type_traits>

namespace quillory {

void json_write(JsonWriter& w, const StoreStatus& v) {
  w.begin_object();
  std::visit(
      [&w](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, StoreOpen>) {
          w.field("state", "open");
        } else {
          // Reached by StoreFailed alone; a further alternative would also land here and need
          // these three members to compile.
          w.field("state", "failed")
              .field("code", form.code)
              .field("message", form.message)
              .field("path", form.path);
        }
      },
      v);
  w.end_object();
}

}  // namespace quillory
