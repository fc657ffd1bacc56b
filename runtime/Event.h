// Events: a callable bound to a receiver, called only when assigned.
#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace kq {

template <class... Args>
class TEvent {
 public:
  TEvent() = default;
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, TEvent> && std::invocable<F&, Args...>)
  TEvent(F&& handler) : handler_(std::forward<F>(handler)) {}  // NOLINT: implicit by design

  // Binds a member function to its receiver object.
  template <class Receiver, class Method>
  static TEvent Bind(Receiver& receiver, Method method) {
    return TEvent([&receiver, method](Args... args) { (receiver.*method)(args...); });
  }

  bool Assigned() const noexcept { return static_cast<bool>(handler_); }
  void operator()(Args... args) const { handler_(args...); }

 private:
  std::function<void(Args...)> handler_;
};

}  // namespace kq
