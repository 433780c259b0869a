// The store's unit enums and their names.
//
// Each variant has one lower-case name that is at once its JSON string and its
// text in a database column; the declaration order is the error texts' order.
// Names match exactly (case-sensitive, untrimmed): "gray" is a colour, "grey"
// is not; Kind has link/prompt/code, StreamFilter links/prompts/code.
// Every enum here works with the generic helpers of json_enum.h (enum_name,
// enum_from_name), json_read and JsonWriter; the named functions below are the
// forms the store's readers and writers call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json/json_enum.h"
#include "core/json/json_error.h"
#include "core/json/json_read.h"
#include "core/json/value/json_value.h"

namespace quillory {

// `long_` stands for the name "long" (a C++ keyword).
enum class Kind : std::uint8_t { note, link, todo, secret, part, phone, color, code, prompt, long_, image, file };
enum class KindSource : std::uint8_t { detected, manual };
enum class PaperColor : std::uint8_t { yellow, pink, blue, green, orange, purple, teal, gray };
enum class StackView : std::uint8_t { stream, grid };
enum class StackSync : std::uint8_t { off, drive, onedrive };
enum class StreamFilter : std::uint8_t { all, pinned, todo, links, vault, long_, code, prompts, archived, trash };
enum class StreamSort : std::uint8_t { newest, oldest, touched, kind, manual };

inline constexpr std::string_view kKindNames[] = {"note",  "link",  "todo",   "secret", "part",  "phone",
                                               "color", "code",  "prompt", "long",   "image", "file"};
constexpr std::span<const std::string_view> json_enum_names(Kind) { return kKindNames; }
inline constexpr std::string_view kKindSourceNames[] = {"detected", "manual"};
constexpr std::span<const std::string_view> json_enum_names(KindSource) { return kKindSourceNames; }
inline constexpr std::string_view kPaperColorNames[] = {"yellow", "pink", "blue", "green", "orange", "purple", "teal", "gray"};
constexpr std::span<const std::string_view> json_enum_names(PaperColor) { return kPaperColorNames; }
inline constexpr std::string_view kStackViewNames[] = {"stream", "grid"};
constexpr std::span<const std::string_view> json_enum_names(StackView) { return kStackViewNames; }
inline constexpr std::string_view kStackSyncNames[] = {"off", "drive", "onedrive"};
constexpr std::span<const std::string_view> json_enum_names(StackSync) { return kStackSyncNames; }
inline constexpr std::string_view kStreamFilterNames[] = {"all",  "pinned", "todo",    "links",    "vault",
                                               "long", "code",   "prompts", "archived", "trash"};
constexpr std::span<const std::string_view> json_enum_names(StreamFilter) { return kStreamFilterNames; }
inline constexpr std::string_view kStreamSortNames[] = {"newest", "oldest", "touched", "kind", "manual"};
constexpr std::span<const std::string_view> json_enum_names(StreamSort) { return kStreamSortNames; }

// A unit enum read from a generic JSON value: the name as a string, or a
// one-member object {"name": null}.
template <JsonEnum E>
[[nodiscard]] JsonResult<E> enum_from_json_value(const nlohmann::json& value) {
  return json_from_value<E>(value);
}
// A unit enum read from a JSON string's text: unknown names fail with the
// unknown-variant error.
template <JsonEnum E>
[[nodiscard]] JsonResult<E> enum_from_json_str(std::string_view text) {
  if (auto e = enum_from_name<E>(text)) return *e;
  return json_fail(JsonError{json_msg_unknown_variant(text, enum_names<E>())});
}
// The enum's name as a JSON string value.
template <JsonEnum E>
[[nodiscard]] nlohmann::json enum_to_json_value(E e) {
  return nlohmann::json(std::string(enum_name(e)));
}

// Name to variant (exact match or nothing).
[[nodiscard]] inline std::optional<Kind> kind_ident_from_str(std::string_view s) { return enum_from_name<Kind>(s); }
[[nodiscard]] inline std::optional<PaperColor> paper_color_ident_from_str(std::string_view s) {
  return enum_from_name<PaperColor>(s);
}
[[nodiscard]] inline std::optional<StackView> stack_view_ident_from_str(std::string_view s) {
  return enum_from_name<StackView>(s);
}
[[nodiscard]] inline std::optional<StreamFilter> stream_filter_ident_from_str(std::string_view s) {
  return enum_from_name<StreamFilter>(s);
}
[[nodiscard]] inline std::optional<StreamSort> stream_sort_ident_from_str(std::string_view s) {
  return enum_from_name<StreamSort>(s);
}

// Column texts (the row readers refuse what these do not match).
[[nodiscard]] inline std::optional<Kind> kind_from_column_text(std::string_view s) { return enum_from_name<Kind>(s); }
[[nodiscard]] inline std::optional<KindSource> kind_source_from_column_text(std::string_view s) {
  return enum_from_name<KindSource>(s);
}
[[nodiscard]] inline std::optional<PaperColor> paper_color_from_column_text(std::string_view s) {
  return enum_from_name<PaperColor>(s);
}
[[nodiscard]] inline std::optional<StackView> stack_view_from_column_text(std::string_view s) {
  return enum_from_name<StackView>(s);
}
[[nodiscard]] inline std::optional<StackSync> stack_sync_from_column_text(std::string_view s) {
  return enum_from_name<StackSync>(s);
}

// Generic JSON values.
[[nodiscard]] inline nlohmann::json kind_to_json_value(Kind k) { return enum_to_json_value(k); }
[[nodiscard]] inline nlohmann::json paper_color_to_json_value(PaperColor c) { return enum_to_json_value(c); }
[[nodiscard]] inline nlohmann::json stream_filter_to_json_value(StreamFilter f) { return enum_to_json_value(f); }
[[nodiscard]] inline nlohmann::json stream_sort_to_json_value(StreamSort s) { return enum_to_json_value(s); }

[[nodiscard]] JsonResult<Kind> kind_from_json_value(const nlohmann::json& v);
[[nodiscard]] JsonResult<PaperColor> paper_color_from_json_value(const nlohmann::json& v);
[[nodiscard]] JsonResult<StackView> stack_view_from_json_value(const nlohmann::json& v);
[[nodiscard]] JsonResult<StreamFilter> stream_filter_from_json_value(const nlohmann::json& v);
[[nodiscard]] JsonResult<StreamSort> stream_sort_from_json_value(const nlohmann::json& v);

[[nodiscard]] JsonResult<StreamFilter> stream_filter_from_str(std::string_view s);
[[nodiscard]] JsonResult<StreamSort> stream_sort_from_str(std::string_view s);
[[nodiscard]] JsonResult<PaperColor> paper_color_from_str(std::string_view s);

}  // namespace quillory
