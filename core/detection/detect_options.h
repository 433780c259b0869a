// Detection options: one switch per note kind that detection may choose on
// its own, and the options of a one-off detection of captured content. Plain
// values; where they are stored is the settings module's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillory {

// One switch per detectable kind; true means the kind is detected.
struct KindSwitches {
  bool code = true;
  bool todo = true;
  bool link = true;
  bool secret = true;
  bool phone = true;
  bool color = true;
  bool part = true;
  bool prompt = true;
  bool long_ = true;  // the kind "long"

  bool operator==(const KindSwitches&) const = default;
};

// The switch names, in declaration order (also the array form's order).
inline constexpr std::array<std::string_view, 9> kKindSwitchNames = {
    "code", "todo", "link", "secret", "phone", "color", "part", "prompt", "long"};

// The switch named exactly (case-sensitive) by `name`, or none.
[[nodiscard]] std::optional<std::size_t> kind_switch_index(std::string_view name);
// The switch at `index` (an index of kKindSwitchNames).
[[nodiscard]] bool kind_switch_get(const KindSwitches& switches, std::size_t index);
void kind_switch_set(KindSwitches& switches, std::size_t index, bool on);

// The options of a one-off detection of captured content.
struct DetectOptions {
  KindSwitches enabled;
  std::uint64_t long_threshold = 400;  // JSON "longThreshold"

  bool operator==(const DetectOptions&) const = default;
};

}  // namespace quillory
