// The CSS number grammar: an optional sign, digits, an optional fraction and
// an optional exponent (".5" reads, "1." and "inf" do not), for the whole text.
// Pure, any thread.
#pragma once

#include <optional>
#include <string_view>

namespace quillory {

[[nodiscard]] std::optional<double> css_number_read(std::string_view text);

}  // namespace quillory
