#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/core/async/completer.h"
#include "ui/core/async/next_turn.h"
#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {

// Runs queued operations one at a time in call order. An operation starts on a later turn of
// the event loop once every earlier one has finished, whatever their outcome; its caller gets
// the operation's own value or error.
//
// Destroying the queue (with its owner) ends every operation that has not started yet with
// OperationCancelled on a later turn; its work is never called, so work may capture the owner's
// `this`. The running operation ends by its own awaits (see ui/README.md, Lifetimes).
class SerialQueue {
  struct State {
    bool busy = false;
    bool ended = false;
    std::deque<Completer<void>> waiting;
  };

 public:
  SerialQueue() : _state(std::make_shared<State>()) {}
  ~SerialQueue() {
    _state->ended = true;
    for (Completer<void>& start : std::exchange(_state->waiting, {}))
      start.fail(std::make_exception_ptr(OperationCancelled()));
  }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> work) {
    // Only the shared state is used from here on: the queue may be gone at any resumption.
    const std::shared_ptr<State> state = _state;
    Completer<void> start;
    if (state->busy) {
      state->waiting.push_back(start);
    } else {
      state->busy = true;
      start.complete();
    }
    // Hands the queue to the next operation when this one ends, by value or by error.
    struct Release {
      std::shared_ptr<State> state;
      ~Release() {
        state->busy = false;
        if (state->waiting.empty()) return;
        state->busy = true;
        Completer<void> next = std::move(state->waiting.front());
        state->waiting.pop_front();
        next.complete();
      }
    };
    co_await NextTurn{};
    co_await start.wait();
    const Release release{state};
    if (state->ended) throw OperationCancelled();
    if constexpr (std::is_void_v<T>) {
      co_await work();
    } else {
      co_return co_await work();
    }
  }

  bool isIdle() const { return !_state->busy && _state->waiting.empty(); }

 private:
  std::shared_ptr<State> _state;
};

}  // namespace ferrowyn::ui
