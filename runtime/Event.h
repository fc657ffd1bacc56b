// Events: a callable bound to a receiver, called only when assigned.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace kq {

template <class... Args>
class TEvent {
 public:
  TEvent() = default;
  // Not a copy: a non-const TEvent must reach the copy constructor, not wrap itself.
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, TEvent>) TEvent(F&& handler)
      : handler_(std::forward<F>(handler)) {}  // NOLINT: implicit by design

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
