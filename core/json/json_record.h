// JsonRecord<T>: a record declared once as a list of members, read from a JSON
// object or from a JSON array of its members in declaration order, and written
// as an object with its keys in declaration order.
//
//   struct Stamp { Timestamp hlc; std::string device; };
//
//   const JsonRecord<Stamp>& stamp_record() {
//     static const JsonRecord<Stamp> record("Stamp", {
//         json_field("hlc", &Stamp::hlc),        // required
//         json_field("device", &Stamp::device),  // required
//     });
//     return record;
//   }
//   JsonStatus json_read(const JsonView& v, Stamp& out) { return stamp_record().read(v, out); }
//   void json_write(JsonWriter& w, const Stamp& s) { stamp_record().write(w, s); }
//
// Members:
//   - required (the default for a non-optional member): a missing key fails
//     with "missing field `hlc`" (the first missing one in declaration order).
//   - optional (the default for a std::optional member): a missing key leaves
//     it empty, null empties it; in the array form it must still stand in its
//     place (null for absent).
//   - defaulted (`.defaulted()`): a missing key, or a missing trailing element
//     of the array form, leaves the member as the record was constructed (so
//     the struct's member initialisers are the defaults). A defaulted
//     std::optional<std::optional<X>> keeps three states: key missing (empty),
//     null (engaged, empty inside), a value.
//   - `.omit_when_absent()`: the writer leaves an empty optional member out
//     instead of writing null.
// Object form: keys matched exactly; members in any order. An unknown key is
// skipped with its whole value, or refused ("unknown field `x`, expected one
// of `a`, `b`, `c`") when the record is declared with deny_unknown. From text,
// a repeated key is refused ("duplicate field `hlc`").
// Array form: the i-th element is the i-th member. Too few: "invalid length 1,
// expected struct Stamp with 2 elements" (the position of the first missing
// member that is not defaulted). Too many: from text "trailing characters",
// from a generic value "invalid length 3, expected fewer elements in array".
// Any other kind: "invalid type: null, expected struct Stamp".
// A record's descriptor is immutable once built and safe to share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

enum class JsonPresence : std::uint8_t { required, optional, defaulted };

struct JsonRecordOptions {
  bool deny_unknown = false;  // refuse keys that name no member
  bool array_form = true;     // also accept the array of members
};

template <class T>
class JsonField {
 public:
  using Reader = std::function<JsonStatus(const JsonView&, T&)>;
  using Writer = std::function<void(JsonWriter&, const T&)>;
  using AbsentTest = std::function<bool(const T&)>;

  // `name` must outlive the field (a string literal).
  JsonField(std::string_view name, JsonPresence presence, Reader read, Writer write, AbsentTest absent = {})
      : name_(name), presence_(presence), read_(std::move(read)), write_(std::move(write)),
        absent_(std::move(absent)) {}

  [[nodiscard]] JsonField defaulted() && {
    presence_ = JsonPresence::defaulted;
    return std::move(*this);
  }
  [[nodiscard]] JsonField required() && {
    presence_ = JsonPresence::required;
    return std::move(*this);
  }
  [[nodiscard]] JsonField omit_when_absent() && {
    omit_when_absent_ = true;
    return std::move(*this);
  }

  [[nodiscard]] std::string_view name() const { return name_; }
  [[nodiscard]] JsonPresence presence() const { return presence_; }
  [[nodiscard]] JsonStatus read(const JsonView& v, T& out) const { return read_(v, out); }
  void write(JsonWriter& w, const T& in) const {
    if (omit_when_absent_ && absent_ && absent_(in)) return;
    w.key(name_);
    write_(w, in);
  }

 private:
  std::string_view name_;
  JsonPresence presence_;
  Reader read_;
  Writer write_;
  AbsentTest absent_;
  bool omit_when_absent_ = false;
};

// A member read and written by its type's json_read / json_write.
template <class T, class M>
[[nodiscard]] JsonField<T> json_field(std::string_view name, M T::*member) {
  typename JsonField<T>::AbsentTest absent;
  if constexpr (is_std_optional_v<M>) {
    absent = [member](const T& in) { return !(in.*member).has_value(); };
  }
  return JsonField<T>(
      name, is_std_optional_v<M> ? JsonPresence::optional : JsonPresence::required,
      [member](const JsonView& v, T& out) -> JsonStatus { return json_read(v, out.*member); },
      [member](JsonWriter& w, const T& in) { w.value(in.*member); }, std::move(absent));
}

// A member with a reading rule of its own: `read(const JsonView&, M&) -> JsonStatus`
// and `write(JsonWriter&, const M&)`.
template <class T, class M, class R, class W>
[[nodiscard]] JsonField<T> json_field(std::string_view name, M T::*member, R read, W write) {
  typename JsonField<T>::AbsentTest absent;
  if constexpr (is_std_optional_v<M>) {
    absent = [member](const T& in) { return !(in.*member).has_value(); };
  }
  return JsonField<T>(
      name, is_std_optional_v<M> ? JsonPresence::optional : JsonPresence::required,
      [member, read](const JsonView& v, T& out) -> JsonStatus { return read(v, out.*member); },
      [member, write](JsonWriter& w, const T& in) { write(w, in.*member); }, std::move(absent));
}

template <class T>
class JsonRecord {
 public:
  static constexpr std::size_t kMaxFields = 64;

  // `name` must outlive the record (a string literal).
  JsonRecord(std::string_view name, std::vector<JsonField<T>> fields, JsonRecordOptions options = {})
      : name_(name), fields_(std::move(fields)), options_(options) {
    if (fields_.size() > kMaxFields) throw std::logic_error("a JSON record has at most 64 members");
    names_.reserve(fields_.size());
    for (const auto& f : fields_) names_.push_back(f.name());
    length_text_ = "struct " + std::string(name_) + " with " + std::to_string(fields_.size()) +
                   (fields_.size() == 1 ? " element" : " elements");
  }

  [[nodiscard]] std::string_view name() const { return name_; }
  [[nodiscard]] std::span<const std::string_view> names() const { return names_; }

  // Reads into `out`, which should hold the record's defaults.
  [[nodiscard]] JsonStatus read(const JsonView& v, T& out) const {
    if (v.is_object()) return read_object(v, out);
    if (v.is_array() && options_.array_form) return read_array(v, out);
    return json_fail(v.invalid_type("struct " + std::string(name_)));
  }

  void write(JsonWriter& w, const T& in) const {
    w.begin_object();
    for (const auto& f : fields_) f.write(w, in);
    w.end_object();
  }

 private:
  [[nodiscard]] JsonStatus read_object(const JsonView& v, T& out) const {
    // Records are read by the thousand; a fixed set of marks saves an
    // allocation per record (no record has more members than it holds).
    std::array<bool, kMaxFields> seen{};
    // Members mostly come in declaration order (the writer's order), so the
    // search starts after the last member found.
    std::size_t next = 0;
    auto st = v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
      std::size_t i = next < fields_.size() && names_[next] == key ? next : find_field(key);
      if (i == fields_.size()) {
        if (options_.deny_unknown) return json_fail(value.error_at_key(json_msg_unknown_field(key, names_)));
        return {};
      }
      if (seen[i]) return json_fail(value.error_at_key(json_msg_duplicate_field(key)));
      seen[i] = true;
      next = i + 1;
      return fields_[i].read(value, out);
    });
    if (!st) return st;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!seen[i] && fields_[i].presence() == JsonPresence::required) {
        return json_fail(v.error_at_end(json_msg_missing_field(names_[i])));
      }
    }
    return {};
  }

  // The member named `key`, or fields_.size().
  [[nodiscard]] std::size_t find_field(std::string_view key) const {
    std::size_t i = 0;
    while (i < fields_.size() && names_[i] != key) ++i;
    return i;
  }

  [[nodiscard]] JsonStatus read_array(const JsonView& v, T& out) const {
    const std::size_t length = v.size();
    auto st = v.for_each_element([&](std::size_t i, const JsonView& e) -> JsonStatus {
      if (i < fields_.size()) return fields_[i].read(e, out);
      if (i > fields_.size()) return {};
      if (v.from_text()) return json_fail(v.error_after_element(i, "trailing characters"));
      return json_fail(v.error(json_msg_invalid_length(length, "fewer elements in array")));
    });
    if (!st) return st;
    for (std::size_t i = length; i < fields_.size(); ++i) {
      if (fields_[i].presence() != JsonPresence::defaulted) {
        return json_fail(v.error_at_end(json_msg_invalid_length(i, length_text_)));
      }
    }
    return {};
  }

  std::string_view name_;
  std::vector<JsonField<T>> fields_;
  std::vector<std::string_view> names_;
  std::string length_text_;
  JsonRecordOptions options_;
};

// A value turned into a generic value: objects' keys end up sorted.
template <class T>
[[nodiscard]] nlohmann::json json_to_value(const T& v) {
  auto value = json_parse_value(json_to_string(v));
  return value ? std::move(*value) : nlohmann::json();
}

}  // namespace quillory
