#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <type_traits>
#include <utility>

#include "ui/core/async/completer.h"
#include "ui/core/async/next_turn.h"

namespace ferrowyn::ui {

// Runs queued operations one at a time in call order. An operation starts on a later turn of
// the event loop once every earlier one has finished, whatever their outcome; its caller gets
// the operation's own value or error.
class SerialQueue {
 public:
  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> work) {
    Completer<void> previous = _tail;
    Completer<void> mine;
    _tail = mine;
    co_await NextTurn{};
    co_await previous.wait();
    // Signals the next operation when this one ends, by value or by error.
    struct Release {
      Completer<void> done;
      ~Release() { done.complete(); }
    } release{mine};
    if constexpr (std::is_void_v<T>) {
      co_await work();
    } else {
      co_return co_await work();
    }
  }

  bool isIdle() const { return _tail.isCompleted(); }

 private:
  static Completer<void> completed() {
    Completer<void> c;
    c.complete();
    return c;
  }

  Completer<void> _tail = completed();
};

}  // namespace ferrowyn::ui
