// UploadFaults: what a fake drive's upload session does to its pieces, as
// the real services may: every `every`-th piece that carries bytes is kept
// only in part (and the answer says so), answered 503 with nothing kept, or
// kept in part and its connection dropped before any answer.
//
//   drive.upload_faults({.kind = UploadFaults::Kind::keep_part, .every = 4});
//
// Not locked: the fake that holds it calls it under its own mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "desktop/drives/testing/loopback_server.h"

namespace quillory::desktop::testing {

struct UploadFaults {
  enum class Kind : std::uint8_t { none, keep_part, fail_503, drop };
  Kind kind = Kind::none;
  std::size_t every = 4;
  std::size_t kept_part = 262'144;  // bytes of a faulted piece kept (keep_part, drop)
};

// One piece's fate under the faults.
struct PieceFate {
  enum class Answer : std::uint8_t { usual, fail_503, drop };
  std::size_t keep = 0;  // bytes of the piece the session keeps
  Answer answer = Answer::usual;
};

// The answer of a dropped connection: its head came, then the connection
// closed mid-body. (A connection that closes before any answer is retried by
// the HTTP client itself, which would send the piece twice.)
inline FakeAnswer dropped() {
  return FakeAnswer{.status = 200, .headers = {}, .body = "{", .damage = FakeAnswer::Damage::truncated, .stall = {}};
}

class PieceFaults {
 public:
  void set(UploadFaults faults) {
    faults_ = faults;
    pieces_ = 0;
  }
  [[nodiscard]] PieceFate next(std::size_t size) {
    ++pieces_;
    if (faults_.kind == UploadFaults::Kind::none || faults_.every == 0 || pieces_ % faults_.every != 0) {
      return {.keep = size, .answer = PieceFate::Answer::usual};
    }
    const std::size_t part = std::min(size, faults_.kept_part);
    switch (faults_.kind) {
      case UploadFaults::Kind::keep_part:
        return {.keep = part, .answer = PieceFate::Answer::usual};
      case UploadFaults::Kind::fail_503:
        return {.keep = 0, .answer = PieceFate::Answer::fail_503};
      case UploadFaults::Kind::drop:
        return {.keep = part, .answer = PieceFate::Answer::drop};
      case UploadFaults::Kind::none:
        break;
    }
    return {.keep = size, .answer = PieceFate::Answer::usual};
  }

 private:
  UploadFaults faults_;
  std::uint64_t pieces_ = 0;
};

}  // namespace quillory::desktop::testing
