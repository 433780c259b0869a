/*
 * Replaces a body's value according to the kind it holds and clears its other members, never
 * touching the stamp.
 */
#include "core/sync/cycle/erase_body.h"

#include <string>
#include <variant>

namespace quillory {

void erase_body(Stamped<SyncBody>& body) {
  if (std::holds_alternative<std::string>(body.value)) {
    body.value = std::monostate{};
  } else if (!std::holds_alternative<std::monostate>(body.value)) {
    body.value = BodyWithdrawn{};
  }
  body.other.clear();
}

}  // namespace quillory
