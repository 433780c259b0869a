// JsonView: a read-only cursor over one JSON value, either inside a parsed text
// (JsonDocument) or inside a generic value (nlohmann::json).
//
// Typed readers (json_read.h, json_record.h) work on views, so every record has
// one reader for both sources. The two sources differ exactly where the
// reading rules say they do:
//   - text: object members are visited in written order and may repeat (a
//     record refuses the repeat); errors carry line and column; the nesting
//     limit is applied while the text is parsed, to every value in it, read
//     or skipped.
//   - generic value: members are visited in ascending byte order of their keys
//     and are unique; errors carry no position.
// A view is a small value; it stays valid as long as its document (and the
// document's text) or its generic value lives. Views are safe to read from
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/function_ref.h"
#include "core/json/json_error.h"
#include "core/json/value/json_value.h"

namespace quillory {

// Arrays and objects may nest this deep; opening one more level is refused.
inline constexpr std::size_t kJsonMaxDepth = 127;

enum class JsonType : std::uint8_t { null, boolean, unsigned_int, signed_int, floating, string, array, object };

class JsonView;

// The numbers of a generic value that its text wrote as integers too large
// for 64 bits (held as floats like any number beyond them), by the address of
// their value, with the digits as written. A generic value alone no longer
// tells such an integer from a float written with a fraction or an exponent;
// readers that must answer the two differently keep this beside the value.
using JsonWideIntegers = std::unordered_map<const nlohmann::json*, std::string>;

// A whole JSON text parsed for typed reading. The text must outlive the
// document and every view into it.
class JsonDocument {
 public:
  // Refuses anything that is not one JSON value followed only by white space
  // (syntax errors, raw control characters and lone surrogates in strings,
  // numbers beyond the float range, trailing characters) and any array or
  // object nested deeper than kJsonMaxDepth ("recursion limit exceeded").
  [[nodiscard]] static JsonResult<JsonDocument> parse(std::string_view text);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  [[nodiscard]] JsonView root() const;

  struct Impl;

 private:
  explicit JsonDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class JsonView {
 public:
  // A view of a generic value (positions are never reported). With `wide`,
  // the value's integers beyond 64 bits are told from its floats by it.
  static JsonView of(const nlohmann::json& value, const JsonWideIntegers* wide = nullptr) {
    return JsonView(&value, wide);
  }

  [[nodiscard]] JsonType type() const;
  [[nodiscard]] bool is_null() const { return type() == JsonType::null; }
  [[nodiscard]] bool is_string() const { return type() == JsonType::string; }
  [[nodiscard]] bool is_array() const { return type() == JsonType::array; }
  [[nodiscard]] bool is_object() const { return type() == JsonType::object; }
  // Integer without fraction or exponent (unsigned or signed).
  [[nodiscard]] bool is_integer() const {
    return type() == JsonType::unsigned_int || type() == JsonType::signed_int;
  }
  [[nodiscard]] bool is_number() const { return is_integer() || type() == JsonType::floating; }
  // True when the view reads from text (record keys may repeat; errors carry positions).
  [[nodiscard]] bool from_text() const { return doc_ != nullptr; }

  // Scalar access; each requires the matching type.
  [[nodiscard]] bool as_bool() const;
  [[nodiscard]] std::uint64_t as_unsigned() const;
  [[nodiscard]] std::int64_t as_signed() const;
  [[nodiscard]] double as_double() const;  // any number
  [[nodiscard]] std::string_view as_string() const;
  // For a float that was written as an integer too large for 64 bits: its
  // digits; otherwise none. A generic value viewed without its wide integers
  // no longer tells how its number was written, so there every whole float
  // beyond the 64-bit integers counts as one, written out as the whole number
  // it holds.
  [[nodiscard]] std::optional<std::string> integer_text() const;

  // Number of elements of an array or members of an object; 0 otherwise.
  [[nodiscard]] std::size_t size() const;

  // Visit each element / member in order; the first error stops the walk and
  // is returned. Entering the container checks the nesting limit.
  using ElementFn = FunctionRef<JsonStatus(std::size_t index, const JsonView& element)>;
  using MemberFn = FunctionRef<JsonStatus(std::string_view key, const JsonView& value)>;
  [[nodiscard]] JsonStatus for_each_element(ElementFn fn) const;
  [[nodiscard]] JsonStatus for_each_member(MemberFn fn) const;
  // The value of a member (the last one when text repeats the key); none when
  // this is not an object or the key is not there. Does not check nesting.
  [[nodiscard]] std::optional<JsonView> find(std::string_view key) const;

  // The value as a generic value (objects keep the last of repeated keys);
  // refuses nesting beyond the limit. With `wide`, the integers beyond 64
  // bits inside it are entered there (the top value itself is not: it has no
  // address of its own until the caller places it).
  [[nodiscard]] JsonResult<nlohmann::json> to_value(JsonWideIntegers* wide = nullptr) const;

  // Errors positioned at this value (at its last character for scalars, its
  // opening bracket for arrays and objects).
  [[nodiscard]] JsonError error(std::string message) const;
  // Positioned at the closing bracket of this array or object.
  [[nodiscard]] JsonError error_at_end(std::string message) const;
  // Positioned at the key of this object member (text only).
  [[nodiscard]] JsonError error_at_key(std::string message) const;
  // Positioned at the first character after the element that ends the
  // `count`-th element of this array (text only; for too many elements).
  [[nodiscard]] JsonError error_after_element(std::size_t count, std::string message) const;

  // The reader's standard refusals (texts as the payload and record readers need them).
  // "invalid type: <found>, expected <expected>"
  [[nodiscard]] JsonError invalid_type(std::string_view expected) const;
  // "invalid value: <found>, expected <expected>"
  [[nodiscard]] JsonError invalid_value(std::string_view expected) const;
  // How this value is named in refusals: null, boolean `true`, integer `5`,
  // floating point `3.0`, string "x", sequence, map.
  [[nodiscard]] std::string describe() const;

 private:
  friend class JsonDocument;
  JsonView(const nlohmann::json* value, const JsonWideIntegers* wide) : value_(value), wide_(wide) {}
  JsonView(const JsonDocument::Impl* doc, std::uint32_t node) : doc_(doc), node_(node) {}

  const JsonDocument::Impl* doc_ = nullptr;
  std::uint32_t node_ = 0;
  const nlohmann::json* value_ = nullptr;
  const JsonWideIntegers* wide_ = nullptr;
};

// Names listed as the refusals list them: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
[[nodiscard]] std::string json_expected_list(std::span<const std::string_view> names);

// Texts of the reader's standard refusals (without position).
[[nodiscard]] std::string json_msg_missing_field(std::string_view key);
[[nodiscard]] std::string json_msg_duplicate_field(std::string_view key);
[[nodiscard]] std::string json_msg_unknown_field(std::string_view key, std::span<const std::string_view> expected);
[[nodiscard]] std::string json_msg_unknown_variant(std::string_view text, std::span<const std::string_view> expected);
[[nodiscard]] std::string json_msg_invalid_length(std::size_t length, std::string_view expected);

}  // namespace quillory
