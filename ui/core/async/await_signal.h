#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <memory>
#include <type_traits>

#include "ui/core/async/completer.h"
#include "ui/core/async/operation_cancelled.h"

namespace ferrowyn::ui {

// Awaits the next emission of the object's signal and gives its argument (Result = void for a
// signal without one). When the object is destroyed first (a dialog closed with its page, a
// reply with its client), the awaiter sees OperationCancelled on a later turn instead of
// waiting for ever.
//
//   dialog->open();
//   const int answer = co_await awaitSignal<int>(dialog, &QDialog::finished);
template <typename Result, typename Object, typename Signal>
QCoro::Task<Result> awaitSignal(Object* object, Signal signal) {
  Completer<Result> outcome;
  auto onDestroyed = std::make_shared<QMetaObject::Connection>();
  if constexpr (std::is_void_v<Result>) {
    QObject::connect(
        object, signal, object,
        [outcome, onDestroyed]() mutable {
          QObject::disconnect(*onDestroyed);
          outcome.complete();
        },
        Qt::SingleShotConnection);
  } else {
    QObject::connect(
        object, signal, object,
        [outcome, onDestroyed](Result value) mutable {
          QObject::disconnect(*onDestroyed);
          outcome.complete(std::move(value));
        },
        Qt::SingleShotConnection);
  }
  *onDestroyed = QObject::connect(object, &QObject::destroyed, [outcome]() mutable {
    outcome.fail(std::make_exception_ptr(OperationCancelled()));
  });
  if constexpr (std::is_void_v<Result>) {
    co_await outcome.wait();
  } else {
    co_return co_await outcome.wait();
  }
}

}  // namespace ferrowyn::ui
