// Fresh random texts from the system random source, for one-time values such
// as a document's nonces and the test host's token. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillory::app_context {

// `bytes` random bytes as lower-case hex digits; none when the random source
// fails.
[[nodiscard]] std::optional<std::string> random_hex(std::size_t bytes);

}  // namespace quillory::app_context
