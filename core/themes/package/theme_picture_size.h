// The pixel size of a theme picture, read from its header without decoding:
// what the page decodes and scales each time it draws it. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillory {

// Width times height of a PNG or WebP picture (an animation's canvas); none
// for other bytes or a header that does not read.
[[nodiscard]] std::optional<std::uint64_t> theme_picture_pixels(std::string_view bytes);

}  // namespace quillory
