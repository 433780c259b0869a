// JsonError: why a JSON text or value could not be read.
//
// The message is the reader's exact wording ("invalid type: null, expected a
// string", "missing field `hlc`" ...). Errors found in text also carry the line
// and column (1-based, columns in bytes) of the offending character; errors
// found while reading an already parsed generic value carry none (line 0).
// to_string() gives the message followed, for text input, by
// " at line L column C" — the form callers show or wrap.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <type_traits>

#include "core/errors/errors.h"

namespace quillory {

struct JsonError {
  std::string message;
  std::size_t line = 0;    // 0: no position (read from a generic value)
  std::size_t column = 0;

  [[nodiscard]] bool has_position() const { return line != 0; }
  // The message, plus " at line L column C" when a position is known.
  [[nodiscard]] std::string to_string() const;
  explicit operator std::string() const { return to_string(); }

  bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;
using JsonStatus = std::expected<void, JsonError>;

// A JSON failure leaving through QUILLORY_TRY in a function that answers a
// CoreError: the input was not what it had to be.
inline CoreError convert_error(std::type_identity<CoreError> /*to*/, JsonError&& error) {
  return CoreError::invalid_input(error.to_string());
}

inline std::unexpected<JsonError> json_fail(JsonError e) { return std::unexpected(std::move(e)); }

}  // namespace quillory
