// FunctionRef<R(Args...)>: a non-owning reference to something callable, for
// callbacks that are only called during the call that receives them. Unlike
// std::function it never allocates, which matters for readers that visit
// every member of every record they read.
//
// The referenced callable must outlive the FunctionRef: pass lambdas
// directly as arguments, never keep a FunctionRef built from a temporary.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace quillory {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor): stands in for a callable
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace quillory
