// The one-line error checks: leave the enclosing function with an operation's
// error, or go on with its value.
//
//   QUILLORY_TRY(exec(db, sql));                       // the value, if any, is dropped
//   QUILLORY_TRY_ASSIGN(auto row, query_row(db, ...));  // declares `row` from the value
//   QUILLORY_TRY_ASSIGN(note.body, read_body(db, id));  // assigns to what is there
//
// The enclosing function answers a std::expected with a declared return type.
// Its error is the operation's error passed on unchanged when the two types are
// the same, the conversion a module declares for the pair otherwise (a database
// failure becomes a CoreError through core_error_from_sqlite; the JSON layer
// declares its own), or the caller's error type built from the operation's
// (a variant holding it, say). No exceptions: these are plain early returns.
#pragma once

#include <concepts>
#include <expected>
#include <type_traits>
#include <utility>

#include "core/errors/errors.h"

namespace quillory {

// The generic conversion: the target built from the error. Modules add
// overloads of convert_error for pairs that need more than a constructor; they
// are found by argument-dependent lookup where the macros expand.
template <class To, class From>
  requires std::constructible_from<To, From&&>
To convert_error(std::type_identity<To> /*to*/, From&& error) {
  return To(std::forward<From>(error));
}

inline CoreError convert_error(std::type_identity<CoreError> /*to*/, SqliteError&& error) {
  return core_error_from_sqlite(std::move(error));
}

namespace try_detail {

// An error on its way out of a function whose error type the macro can't
// name: it becomes that function's expected as the return statement builds it.
template <class E>
class [[nodiscard]] Propagated {
 public:
  explicit Propagated(E error) : error_(std::move(error)) {}

  // Only towards error types the error converts to: a function answering an
  // expected whose value is itself an expected (a drive answer inside a core
  // one, say) then has one way to take the error, not two.
  template <class T, class F>
    requires requires(E&& e) { convert_error(std::type_identity<F>{}, std::move(e)); }
  operator std::expected<T, F>() && {  // NOLINT(google-explicit-constructor)
    return std::unexpected<F>(convert_error(std::type_identity<F>{}, std::move(error_)));
  }

 private:
  E error_;
};

template <class E>
Propagated<std::remove_cvref_t<E>> propagate(E&& error) {
  return Propagated<std::remove_cvref_t<E>>(std::forward<E>(error));
}

}  // namespace try_detail
}  // namespace quillory

#define QUILLORY_TRY_CONCAT_INNER(a, b) a##b
#define QUILLORY_TRY_CONCAT(a, b) QUILLORY_TRY_CONCAT_INNER(a, b)

// Leaves the enclosing function with the error of `expr` (any std::expected),
// if it has one; the value, if any, is dropped.
#define QUILLORY_TRY(...)                                                                   \
  do {                                                                                      \
    if (auto quillory_try_result = (__VA_ARGS__); !quillory_try_result) {                   \
      return ::quillory::try_detail::propagate(std::move(quillory_try_result.error()));     \
    }                                                                                       \
  } while (false)

// Puts the value of `expr` into `lhs` (a declaration or anything assignable),
// or leaves the enclosing function with its error. A statement, not an
// expression: it declares a hidden name in the enclosing scope.
#define QUILLORY_TRY_ASSIGN(lhs, ...) \
  QUILLORY_TRY_ASSIGN_IMPL(QUILLORY_TRY_CONCAT(quillory_try_value_, __COUNTER__), lhs, __VA_ARGS__)
#define QUILLORY_TRY_ASSIGN_IMPL(tmp, lhs, ...)                          \
  auto tmp = (__VA_ARGS__);                                              \
  if (!tmp) return ::quillory::try_detail::propagate(std::move(tmp.error())); \
  lhs = std::move(*tmp)
