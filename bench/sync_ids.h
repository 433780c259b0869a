// Bench support for the sync benches: the stack and the other PC they use,
// note ids in ULID form, instants counted in seconds from a fixed start, and
// the one way a bench gives up.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/time/time.h"

namespace quillory::bench {

inline constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
inline constexpr const char* kOther = "01HZZZZZZZZZZZZZZZZZZZZ0TH";

[[noreturn]] inline void die(const char* what) {
  std::fprintf(stderr, "%s failed\n", what);
  std::exit(1);
}

inline Timestamp at(std::int64_t s) { return Timestamp{std::chrono::milliseconds{1'767'225'600'000LL + s * 1000}}; }

inline std::string note_id(int i) {
  std::string n = std::to_string(i);
  return "01J" + std::string(23 - n.size(), '0') + n;
}

}  // namespace quillory::bench
