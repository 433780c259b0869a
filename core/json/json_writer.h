// JsonWriter: writes JSON text into one growable buffer, compact or pretty.
//
// Compact: no white space at all. Pretty: members and elements each on their
// own line, indented two spaces per level, ": " after keys, "{}" and "[]" for
// empty containers. Nothing follows the top-level value. The writer puts the
// separators itself; callers only say what comes next:
//
//   JsonWriter w;
//   w.begin_object().field("hlc", stamp.hlc).field("device", stamp.device).end_object();
//   std::string text = w.take();     // {"hlc":"2024-03-01T10:20:30.456Z","device":"01H..."}
//
// Values: strings (escaped: \" \\ \b \t \n \f \r, other code points below
// U+0020 as \u00xx in lower-case hex, everything else as UTF-8), integers,
// floats (shortest round-trip digits: 1024.0, 0.1, 0.00001, 1e-6, 1e+16, -0.0;
// non-finite as null), timestamps (stamp text), unit enums (their name),
// std::optional (null when empty), std::vector (array), std::map with text
// keys (object in key order), generic values (objects in sorted key order) and
// any type with a `json_write(JsonWriter&, const T&)` found by
// argument-dependent lookup (records: see json_record.h). Writing never fails.
// A writer is used by one thread at a time.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/json_enum.h"
#include "core/json/value/json_value.h"
#include "core/time/time.h"

namespace quillory {

enum class JsonLayout : std::uint8_t { compact, pretty };

class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout = JsonLayout::compact);

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The next member's key; the member's value follows with one value call.
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& boolean(bool b);
  JsonWriter& string(std::string_view s);
  JsonWriter& number(double d);
  template <class I>
    requires(std::integral<I> && !std::same_as<I, bool>)
  JsonWriter& number(I i) {
    if constexpr (std::is_signed_v<I>) {
      return signed_number(static_cast<std::int64_t>(i));
    } else {
      return unsigned_number(static_cast<std::uint64_t>(i));
    }
  }
  JsonWriter& timestamp(Timestamp t);
  // A generic value, objects in their sorted key order.
  JsonWriter& generic(const nlohmann::json& v);
  // Text that is already one JSON value in this writer's layout (no checks).
  JsonWriter& raw(std::string_view json);

  // Any writable value (see the list above).
  template <class T>
  JsonWriter& value(const T& v);
  // key(name) then value(v).
  template <class T>
  JsonWriter& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  [[nodiscard]] const std::string& text() const { return out_; }
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  JsonWriter& signed_number(std::int64_t i);
  JsonWriter& unsigned_number(std::uint64_t u);
  void next_slot();  // separator and indent before a member or element
  void before_value();
  void newline_indent(std::size_t level);
  JsonWriter& open(char bracket, bool object);
  JsonWriter& close(char bracket);

  struct Level {
    bool object = false;
    std::size_t count = 0;
  };
  std::string out_;
  std::vector<Level> levels_;
  JsonLayout layout_;
  bool after_key_ = false;
};

// Text forms used by the writer, for callers that build text by hand.
[[nodiscard]] std::string json_quote(std::string_view s);        // "..." with the escapes above
[[nodiscard]] std::string json_number_text(double d);            // 1024.0, 1e-6, null ...
// The quoted form appended to `out`, and its exact length beforehand, for
// callers that must write secret text into a buffer reserved once.
void json_append_quoted(std::string& out, std::string_view s);
[[nodiscard]] std::size_t json_quoted_size(std::string_view s);

// A list of texts as one compact JSON array of strings: the form in which id
// and hash lists are bound to one SQL parameter and opened with json_each, so
// a list of any length is one statement and no item can change its meaning.
void json_write_string_slice(JsonWriter& w, std::span<const std::string> items);
[[nodiscard]] std::string json_string_slice_text(std::span<const std::string> items);

// json_write overloads for the built-in kinds. Records and other types add
// their own in their namespace.
inline void json_write(JsonWriter& w, bool b) { w.boolean(b); }
inline void json_write(JsonWriter& w, std::string_view s) { w.string(s); }
inline void json_write(JsonWriter& w, const std::string& s) { w.string(s); }
inline void json_write(JsonWriter& w, const char* s) { w.string(s); }
template <class I>
  requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
void json_write(JsonWriter& w, I i) { w.number(i); }
inline void json_write(JsonWriter& w, double d) { w.number(d); }
inline void json_write(JsonWriter& w, Timestamp t) { w.timestamp(t); }
inline void json_write(JsonWriter& w, const nlohmann::json& v) { w.generic(v); }
template <JsonEnum E>
void json_write(JsonWriter& w, E e) { w.string(enum_name(e)); }
template <class T>
void json_write(JsonWriter& w, const std::optional<T>& v);
template <class T, class A>
void json_write(JsonWriter& w, const std::vector<T, A>& v);
template <class T, class C, class A>
void json_write(JsonWriter& w, const std::map<std::string, T, C, A>& m);

template <class T>
void json_write(JsonWriter& w, const std::optional<T>& v) {
  if (v) {
    w.value(*v);
  } else {
    w.null();
  }
}

template <class T, class A>
void json_write(JsonWriter& w, const std::vector<T, A>& v) {
  w.begin_array();
  for (const auto& e : v) w.value(e);
  w.end_array();
}

template <class T, class C, class A>
void json_write(JsonWriter& w, const std::map<std::string, T, C, A>& m) {
  w.begin_object();
  for (const auto& [k, e] : m) w.field(k, e);
  w.end_object();
}

template <class T>
JsonWriter& JsonWriter::value(const T& v) {
  json_write(*this, v);
  return *this;
}

// Whole texts.
template <class T>
[[nodiscard]] std::string json_to_string(const T& v, JsonLayout layout = JsonLayout::compact) {
  JsonWriter w(layout);
  w.value(v);
  return w.take();
}

// A generic value in the compact form (objects in sorted key order).
[[nodiscard]] std::string json_write_value(const nlohmann::json& v);
// The same in the pretty form.
[[nodiscard]] std::string json_write_value_pretty(const nlohmann::json& v);

// Member writers named by value kind; each writes the key and the value of one
// member of the record being written.
inline void core_json_field_str(JsonWriter& w, std::string_view key, std::string_view v) { w.key(key).string(v); }
inline void core_json_field_opt_str(JsonWriter& w, std::string_view key, const std::optional<std::string>& v) {
  w.field(key, v);
}
inline void core_json_field_bool(JsonWriter& w, std::string_view key, bool v) { w.key(key).boolean(v); }
inline void core_json_field_u64(JsonWriter& w, std::string_view key, std::uint64_t v) { w.key(key).number(v); }
inline void core_json_field_opt_u64(JsonWriter& w, std::string_view key, std::optional<std::uint64_t> v) {
  w.field(key, v);
}
inline void core_json_field_f64(JsonWriter& w, std::string_view key, double v) { w.key(key).number(v); }
inline void core_json_field_timestamp(JsonWriter& w, std::string_view key, Timestamp v) { w.key(key).timestamp(v); }
inline void core_json_field_opt_timestamp(JsonWriter& w, std::string_view key, std::optional<Timestamp> v) {
  w.field(key, v);
}
inline void core_json_field_string_vec(JsonWriter& w, std::string_view key, const std::vector<std::string>& v) {
  w.field(key, v);
}

// A map of text to timestamp as an object in key order.
inline void timestamp_map_write_json(JsonWriter& w, const std::map<std::string, Timestamp>& m) { w.value(m); }

}  // namespace quillory
