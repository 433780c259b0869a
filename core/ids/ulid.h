// ULIDs: the 26-character, time-ordered ids of stacks, notes, tags and devices.
//
// A ULID is 128 bits, a 48-bit count of milliseconds since 1970 followed by 80
// random bits, written in Crockford's base 32 (digits and upper-case letters
// without I, L, O and U). new_ulid_at draws from one process-wide generator
// under its own lock, so ids made on any thread never repeat and never go
// backwards, even within one millisecond or while the given times go back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/time/time.h"

namespace quillory {

// A new id for something made at `at` (a time before 1970 counts as 0 ms).
// Fails with `internal` only when the system's random source fails.
[[nodiscard]] Result<std::string> new_ulid_at(Timestamp at);

// Two rules for a text that stands for an id; each reader names the one its
// data follows.
//
// Whether the text is exactly 26 characters of the ULID base-32 alphabet,
// upper or lower case, whatever the first of them: the form of the ids that
// sync files, drive folders, sync records and a stack joined from a drive
// carry, where only the characters are checked.
[[nodiscard]] bool ulid_text_is_valid(std::string_view text);

// Whether the text is such a 26-character text that also decodes to a
// 128-bit ULID, so its first character is 0 to 7 (the largest ULID is
// 7ZZZZZZZZZZZZZZZZZZZZZZZZZ): the device of a stamp the store reads back,
// and a token the secret detector passes over as an id.
[[nodiscard]] bool ulid_decodes(std::string_view text);

// The generator behind new_ulid_at. Thread-safe. The random source fills the
// span and answers false when it cannot.
class UlidGenerator {
 public:
  using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

  UlidGenerator();  // random bits from OpenSSL
  explicit UlidGenerator(RandomSource random);

  [[nodiscard]] Result<std::string> next(Timestamp at);

 private:
  struct Id {
    std::uint64_t time_ms = 0;                // low 48 bits used
    std::array<std::uint8_t, 10> random{};    // the 80 random bits, big-endian
  };
  static std::string encode(const Id& id);

  std::mutex mutex_;
  RandomSource random_;
  std::optional<Id> last_;
};

}  // namespace quillory
