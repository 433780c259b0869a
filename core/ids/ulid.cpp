// ULID generation with a monotonic process-wide generator, and ULID checking.
#include "core/ids/ulid.h"

#include <openssl/rand.h>

namespace quillory {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::uint64_t kMaxTimeMs = (std::uint64_t{1} << 48) - 1;

bool openssl_random(std::span<std::uint8_t> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// Adds one to the 80 random bits; false when they were all ones.
bool increment(std::array<std::uint8_t, 10>& bits) {
  for (auto it = bits.rbegin(); it != bits.rend(); ++it) {
    if (++*it != 0) return true;
  }
  return false;
}

}  // namespace

UlidGenerator::UlidGenerator() : random_(openssl_random) {}

UlidGenerator::UlidGenerator(RandomSource random) : random_(std::move(random)) {}

Result<std::string> UlidGenerator::next(Timestamp at) {
  const auto since_epoch = at.time_since_epoch().count();
  std::uint64_t m = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  if (m > kMaxTimeMs) m = kMaxTimeMs;

  std::lock_guard lock(mutex_);
  Id id;
  bool fresh = true;
  if (last_ && m <= last_->time_ms) {
    id = *last_;
    if (increment(id.random)) {
      fresh = false;
    } else {
      // The last millisecond's ids are used up: move to the next millisecond
      // rather than back to `m`, so ids keep increasing.
      if (last_->time_ms == kMaxTimeMs) return fail(CoreError::internal());
      id.time_ms = last_->time_ms + 1;
    }
  } else {
    id.time_ms = m;
  }
  if (fresh && !random_(id.random)) return fail(CoreError::internal());
  last_ = id;
  return encode(id);
}

std::string UlidGenerator::encode(const Id& id) {
  // 128 bits as 26 groups of 5 bits, the first group holding the top 3 bits.
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 6; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id.time_ms >> (8 * (5 - i)));
  }
  for (std::size_t i = 0; i < 10; ++i) bytes[6 + i] = id.random[i];
  std::string out(26, '0');
  for (int c = 0; c < 26; ++c) {
    // Character c covers bits [128 - 5*(26-c), ...): count from the low end.
    const int low = 5 * (25 - c);  // position of the group's lowest bit
    unsigned value = 0;
    for (int b = 4; b >= 0; --b) {
      const int bit = low + b;
      value <<= 1;
      if (bit < 128) {
        const std::size_t byte = static_cast<std::size_t>(15 - bit / 8);
        value |= (bytes[byte] >> (bit % 8)) & 1u;
      }
    }
    out[static_cast<std::size_t>(c)] = kAlphabet[value];
  }
  return out;
}

Result<std::string> new_ulid_at(Timestamp at) {
  static UlidGenerator generator;
  return generator.next(at);
}

bool ulid_text_is_valid(std::string_view text) {
  if (text.size() != 26) return false;
  for (char c : text) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (kAlphabet.find(upper) == std::string_view::npos) return false;
  }
  return true;
}

bool ulid_decodes(std::string_view text) {
  // 26 characters carry 130 bits; a ULID's 128 leave the first at most 7.
  return ulid_text_is_valid(text) && text[0] >= '0' && text[0] <= '7';
}

}  // namespace quillory
