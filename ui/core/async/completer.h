#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/core/async/next_turn.h"

namespace ferrowyn::ui {

// One result that several coroutines can await. Copies share the same result. Waiters resume
// on a later turn of the event loop, never inside complete() or fail().
template <typename T>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || error != nullptr; }
  };

 public:
  Completer() : _state(std::make_shared<State>()) {}

  bool isCompleted() const { return _state->done(); }

  template <typename U = T>
  requires(std::is_void_v<U>) void complete() { settle(std::monostate{}, nullptr); }

  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U value) { settle(std::move(value), nullptr); }

  void fail(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done(); }
    void await_suspend(std::coroutine_handle<> handle) const { state->waiters.push_back(handle); }
    T await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>) return *state->value;
    }
  };

  // co_await completer.wait() gives the value (a copy) or rethrows the error.
  Awaiter wait() const { return Awaiter{_state}; }

 private:
  void settle(std::optional<Stored> value, std::exception_ptr error) {
    if (_state->done()) return;
    _state->value = std::move(value);
    _state->error = std::move(error);
    auto waiters = std::exchange(_state->waiters, {});
    for (auto handle : waiters) resumeOnNextTurn(handle);
  }

  std::shared_ptr<State> _state;
};

}  // namespace ferrowyn::ui
