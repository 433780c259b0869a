// Unit enums with JSON names.
//
// An enum takes part by declaring, in its own namespace, a function found by
// argument-dependent lookup that lists its names in declaration order:
//
//   enum class StackView : std::uint8_t { stream, grid };
//   inline constexpr std::string_view kStackViewNames[] = {"stream", "grid"};
//   constexpr std::span<const std::string_view> json_enum_names(StackView) { return kStackViewNames; }
//
// The enum's values must be 0, 1, 2 ... in that order. Such an enum is then
// read (json_read), written (JsonWriter) and matched against column texts with
// the helpers below. Matching is exact: same bytes, case-sensitive, nothing
// trimmed.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace quillory {

template <class E>
concept JsonEnum = std::is_enum_v<E> && requires(E e) {
  { json_enum_names(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <JsonEnum E>
[[nodiscard]] std::span<const std::string_view> enum_names() {
  return json_enum_names(E{});
}

// The JSON name (and column text) of a value.
template <JsonEnum E>
[[nodiscard]] std::string_view enum_name(E value) {
  const auto names = enum_names<E>();
  const auto index = static_cast<std::size_t>(value);
  return index < names.size() ? names[index] : std::string_view{};
}

// The value whose name is exactly `text`, or none.
template <JsonEnum E>
[[nodiscard]] std::optional<E> enum_from_name(std::string_view text) {
  const auto names = enum_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace quillory
