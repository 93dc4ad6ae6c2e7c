#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {

// The life of an object that awaits things living longer than itself (the store, the
// identity, an app-wide controller). A member coroutine awaits those through guard(): when the
// object is destroyed first, the await ends with OperationCancelled on a later turn instead of
// resuming into the destroyed object; what the awaited task gives later is dropped.
//
//   const std::optional<QString> text = co_await _lifetime.guard(_store.read(kKey));
//
// Awaits on what the object owns itself (its ApiClient, HttpClient, SerialQueue, child
// dialogs through awaitSignal) end with the object already and need no guard.
class Lifetime {
 public:
  Lifetime() : _alive(std::make_shared<bool>(true)) {}
  ~Lifetime() {
    *_alive = false;
    for (const Waiter& waiter : std::exchange(_waiters, {})) waiter.cancel();
  }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  template <typename T>
  QCoro::Task<T> guard(QCoro::Task<T> task) {
    std::erase_if(_waiters, [](const Waiter& waiter) { return waiter.isDone(); });
    Completer<T> outcome;
    _waiters.push_back(Waiter{
        [outcome] { return outcome.isCompleted(); },
        [outcome]() mutable { outcome.fail(std::make_exception_ptr(OperationCancelled())); }});
    // Runs on by itself; its frame ends when the task does.
    const QCoro::Task<void> forwarding = _forward(std::move(task), outcome);
    return _outcomeOf(std::move(outcome), _alive);
  }

 private:
  struct Waiter {
    std::function<bool()> isDone;
    std::function<void()> cancel;
  };

  template <typename T>
  static QCoro::Task<void> _forward(QCoro::Task<T> task, Completer<T> outcome) {
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        outcome.complete();
      } else {
        outcome.complete(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) outcome.fail(error);
  }

  template <typename T>
  static QCoro::Task<T> _outcomeOf(Completer<T> outcome, std::shared_ptr<const bool> alive) {
    // A value that arrived just before the owner went is dropped as well: the waiter resumes
    // on a later turn, when the owner may be gone.
    if constexpr (std::is_void_v<T>) {
      co_await outcome.wait();
      if (!*alive) throw OperationCancelled();
    } else {
      auto value = co_await outcome.wait();
      if (!*alive) throw OperationCancelled();
      co_return value;
    }
  }

  std::shared_ptr<bool> _alive;
  std::vector<Waiter> _waiters;
};

}  // namespace ferrowyn::ui
