// A callable handed down to a function that calls it before returning: a
// reference to the caller's lambda, never copied, stored or allocated (a
// std::function may take memory from the heap for each lambda it holds).
// The lambda must outlive the call, as a lambda written in the call does.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantrel {

template <class Signature>
class FunctionRef;

template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  // Refers to nothing: calling it is not allowed, and it converts to false.
  FunctionRef() = default;

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<Result, std::remove_reference_t<F>&, Args...>)
  FunctionRef(F&& f) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> Result {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object),
                             std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
  explicit operator bool() const { return call_ != nullptr; }

 private:
  void* object_ = nullptr;
  Result (*call_)(void*, Args...) = nullptr;
};

}  // namespace vantrel
