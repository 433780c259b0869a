/*
 * Moves the vector to the heap, since moving keeps its buffer's address, and lets the GBytes
 * borrow that buffer; the free function wipes the full capacity, then deletes the vector.
 */
#include "desktop/platform/gtk/wiping_bytes.h"

#include <utility>

#include "core/crypto/secret_bytes.h"

namespace quillory::platform::gtk {

namespace {

void wipe_and_free(gpointer held) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(held);
  secret_wipe(bytes->data(), bytes->capacity());
  delete bytes;
}

}  // namespace

GBytes* wiping_bytes_take(std::vector<std::uint8_t>& body) {
  auto* held = new std::vector<std::uint8_t>(std::exchange(body, {}));
  return g_bytes_new_with_free_func(held->data(), held->size(), wipe_and_free, held);
}

}  // namespace quillory::platform::gtk
