// The envelope every JSON sync file shares, and the member readers the file
// readers share.
//
// A sync file is one compact JSON object with "fmt": 1; members come out in
// ascending byte order of their names at every depth, numbers and strings in
// the JSON layer's exact forms, so equal records give equal bytes on every PC.
// Opening checks the size before parsing, so an oversized download costs no
// parse. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"

namespace quillory {

// The one refusal text of every sync file reader.
inline constexpr std::string_view kNotASyncFile = "not a Quillory sync file";

// The file's object without "fmt". Fails with `invalid_input` kNotASyncFile
// for a text over `largest` bytes, one that is not a JSON object, or whose
// "fmt" is not a plain integer of at least 1; a "fmt" above 1 is `sync_too_new`.
[[nodiscard]] Result<nlohmann::json> sync_file_open(std::string_view bytes, std::size_t largest);

// The file text of `object` with "fmt" set to 1 (replacing any "fmt" it held).
// `object` must be a JSON object; anything else is a program fault.
[[nodiscard]] std::string sync_file_write(nlohmann::json object);

// The member as an id: a string of exactly 26 ULID characters, in either case
// and whatever the first (kept as written). None for anything else, absent
// included.
[[nodiscard]] std::optional<std::string> sync_ulid_member(const nlohmann::json& object, std::string_view key);

// How many decoded bytes a byte member may hold.
struct SyncByteLength {
  std::size_t min = 0;
  std::size_t max = SIZE_MAX;

  static constexpr SyncByteLength exactly(std::size_t n) { return {n, n}; }
  static constexpr SyncByteLength at_least(std::size_t n) { return {n, SIZE_MAX}; }
  static constexpr SyncByteLength between(std::size_t lo, std::size_t hi) { return {lo, hi}; }
};

// The member as bytes: a string in canonical standard Base64 ("+/" alphabet,
// "=" padding present, unused bits zero) whose decoded length fits `length`.
// None for anything else, absent and null included.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> sync_bytes_member(const nlohmann::json& object,
                                                                        std::string_view key,
                                                                        SyncByteLength length);

}  // namespace quillory
