/*
 * Hashes a chunk by its normal form and spaces chunk times one second apart, counting back from a
 * base.
 */
#include "core/import/chunk_text.h"

#include <chrono>

#include "core/crypto/sha256.h"

namespace quillory {

std::string import_plain_chunk_hash(std::string_view text) { return sha256_hex(chunk_normal_form(text)); }

Timestamp import_chunk_time(Timestamp base, std::size_t index, std::size_t count, bool newest_at_top) {
  // `index` must be below `count`, or the unsigned subtraction wraps. With count 3, index 0 lies 2
  // seconds back, or 0 with newest_at_top.
  const std::size_t back = newest_at_top ? index : count - 1 - index;
  return base - std::chrono::seconds{static_cast<std::int64_t>(back)};
}

std::vector<Timestamp> import_chunk_times(Timestamp base, std::size_t count, bool newest_at_top) {
  std::vector<Timestamp> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(import_chunk_time(base, i, count, newest_at_top));
  return out;
}

}  // namespace quillory
