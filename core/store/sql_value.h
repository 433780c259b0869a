// SqlValue: one SQLite value with its type, used both as a bound parameter and
// as what the "any type" column reader yields.
//
// Parameters bind by kind: null as NULL, integers and booleans as 64-bit
// integers (booleans as 0 and 1), reals as doubles, texts as UTF-8 text and
// bytes as blobs. An empty text stays an empty text, never NULL. Values own
// their data, so a list of parameters can outlive the expressions that built it.
// A Timestamp binds as its stamp text, the form every _at column holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/time/time.h"

namespace quillory {

using Bytes = std::vector<std::uint8_t>;

class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(std::nullopt_t) {}
  SqlValue(bool b) : v_(std::int64_t{b ? 1 : 0}) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  SqlValue(I i) : v_(static_cast<std::int64_t>(i)) {}
  SqlValue(double d) : v_(d) {}
  SqlValue(std::string s) : v_(std::move(s)) {}
  SqlValue(std::string_view s) : v_(std::string(s)) {}
  SqlValue(const char* s) : v_(std::string(s)) {}
  SqlValue(Bytes b) : v_(std::move(b)) {}
  SqlValue(std::span<const std::uint8_t> b) : v_(Bytes(b.begin(), b.end())) {}
  SqlValue(Timestamp t) : v_(time_format_stamp(t)) {}
  template <class T>
  SqlValue(const std::optional<T>& o) {
    if (o) *this = SqlValue(*o);
  }

  [[nodiscard]] bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  [[nodiscard]] const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&v_); }
  [[nodiscard]] const double* as_real() const { return std::get_if<double>(&v_); }
  [[nodiscard]] const std::string* as_text() const { return std::get_if<std::string>(&v_); }
  [[nodiscard]] const Bytes* as_bytes() const { return std::get_if<Bytes>(&v_); }
  [[nodiscard]] const Storage& storage() const { return v_; }

  bool operator==(const SqlValue&) const = default;

 private:
  Storage v_;
};

}  // namespace quillory
