// Reading the built-in kinds, unit enums and whole generic values.
#include <limits>

#include "core/json/json_read.h"
#include "core/json/json_timestamp.h"

namespace quillory {

namespace {

// An integer too large for 64 bits is out of range rather than a float of
// the wrong type.
std::optional<JsonError> oversized_integer(const JsonView& v, std::string_view name) {
  // Plain digits beyond 64 bits give a text here. A number written with an exponent, such as 1e20,
  // gives none, and the empty result sends the caller on to its invalid type answer.
  auto digits = v.integer_text();
  if (!digits) return std::nullopt;
  return v.error("invalid value: integer `" + *digits + "`, expected " + std::string(name));
}

// A signed_int is refused without looking at its value. This relies on the view reporting every
// non-negative integer as unsigned_int, even one that code stored as signed.
template <class U>
JsonStatus read_unsigned(const JsonView& v, U& out, std::string_view name) {
  switch (v.type()) {
    case JsonType::unsigned_int: {
      const std::uint64_t u = v.as_unsigned();
      // Must come before the cast, which would wrap: 300 read as u8 would become 44. For u64 the
      // test can't be true.
      if (u > std::numeric_limits<U>::max()) return json_fail(v.invalid_value(name));
      out = static_cast<U>(u);
      return {};
    }
    case JsonType::signed_int: return json_fail(v.invalid_value(name));
    default:
      // Floats land here too, so the order matters: 18446744073709551616 is answered as an invalid
      // value, 3.0 falls through to invalid type.
      if (auto e = oversized_integer(v, name)) return json_fail(std::move(*e));
      return json_fail(v.invalid_type(name));
  }
}

// Non-negative and negative integers arrive as different types, so each has its own range test,
// and `out` is written only once the value fits.
template <class I>
JsonStatus read_signed(const JsonView& v, I& out, std::string_view name) {
  switch (v.type()) {
    case JsonType::unsigned_int: {
      const std::uint64_t u = v.as_unsigned();
      // The limit is widened to unsigned so that both sides compare without a sign change.
      // 9223372036854775808 is one above the i64 maximum and is refused here instead of turning
      // negative in the cast.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return json_fail(v.invalid_value(name));
      out = static_cast<I>(u);
      return {};
    }
    case JsonType::signed_int: {
      const std::int64_t i = v.as_signed();
      if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) {
        return json_fail(v.invalid_value(name));
      }
      out = static_cast<I>(i);
      return {};
    }
    default:
      if (auto e = oversized_integer(v, name)) return json_fail(std::move(*e));
      return json_fail(v.invalid_type(name));
  }
}

}  // namespace

JsonStatus json_read(const JsonView& v, std::string& out) {
  if (!v.is_string()) return json_fail(v.invalid_type("a string"));
  out.assign(v.as_string());
  return {};
}

// Nothing is converted: 0, 1 and the string "true" are all refused.
JsonStatus json_read(const JsonView& v, bool& out) {
  if (v.type() != JsonType::boolean) return json_fail(v.invalid_type("a boolean"));
  out = v.as_bool();
  return {};
}

JsonStatus json_read(const JsonView& v, std::uint8_t& out) { return read_unsigned(v, out, "u8"); }
JsonStatus json_read(const JsonView& v, std::uint16_t& out) { return read_unsigned(v, out, "u16"); }
JsonStatus json_read(const JsonView& v, std::uint32_t& out) { return read_unsigned(v, out, "u32"); }
JsonStatus json_read(const JsonView& v, std::uint64_t& out) { return read_unsigned(v, out, "u64"); }
JsonStatus json_read(const JsonView& v, std::int32_t& out) { return read_signed(v, out, "i32"); }
JsonStatus json_read(const JsonView& v, std::int64_t& out) { return read_signed(v, out, "i64"); }

JsonStatus json_read(const JsonView& v, double& out) {
  if (!v.is_number()) return json_fail(v.invalid_type("f64"));
  out = v.as_double();
  return {};
}

JsonStatus json_read(const JsonView& v, Timestamp& out) {
  if (!v.is_string()) return json_fail(v.invalid_type("a string"));
  auto t = json_timestamp_parse(v.as_string());
  // The timestamp parser's own message is kept and attached to this value, so a text reader also
  // learns where it stood.
  if (!t) return json_fail(v.error(t.error().display()));
  out = *t;
  return {};
}

JsonStatus json_read(const JsonView& v, nlohmann::json& out) {
  QUILLORY_TRY_ASSIGN(auto value, v.to_value());
  out = std::move(value);
  return {};
}

// The answer is a position in `names`. The enum reader casts it straight to the enum, so the names
// must stand in the order of the enumerators' values.
JsonResult<std::size_t> json_read_variant(const JsonView& v, std::span<const std::string_view> names,
                                          bool empty_object_is_unit) {
  auto match = [&](std::string_view text) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return i;
    }
    return std::nullopt;
  };
  if (v.is_string()) {
    if (auto i = match(v.as_string())) return *i;
    return json_fail(v.error(json_msg_unknown_variant(v.as_string(), names)));
  }
  if (v.is_object()) {
    // Tested before the key is looked at, so {} and an object of two known names both get the map
    // message.
    if (v.size() != 1) return json_fail(v.invalid_value("map with a single key"));
    std::size_t index = 0;
    QUILLORY_TRY(v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
      auto i = match(key);
      if (!i) return json_fail(value.error_at_key(json_msg_unknown_variant(key, names)));
      // The enum reader leaves the flag off, so {"grid":{}} is refused there while {"grid":null}
      // is read.
      const bool unit = value.is_null() || (empty_object_is_unit && value.is_object() && value.size() == 0);
      if (!unit) return json_fail(value.invalid_type("unit"));
      index = *i;
      return {};
    }));
    return index;
  }
  return json_fail(v.invalid_type("string or map"));
}

JsonResult<nlohmann::json> json_parse_value(std::string_view text, JsonWideIntegers* wide) {
  QUILLORY_TRY_ASSIGN(auto doc, JsonDocument::parse(text));
  return doc.root().to_value(wide);
}

// The length travels with the pointer, so a NUL byte inside the input does not end it.
JsonResult<nlohmann::json> json_parse_value_bytes(std::span<const std::uint8_t> bytes) {
  return json_parse_value(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quillory
