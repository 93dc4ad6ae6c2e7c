#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

#include "ui/core/errors/app_exception.h"

namespace ferrowyn::ui {

// How one operation words the failures that bring no usable answer from the server.
struct NetworkFailureTexts {
  QString timedOut;        // the exchange ran past its deadline (HttpTimeoutError)
  QString unreachable;     // any other error that is not an AppException
  bool keepsCause = true;  // the caught error becomes the AppException's cause
};

// The error ladder, once: an AppException comes back unchanged, OperationCancelled is rethrown,
// a time-out and every other error become AppExceptions of type network with the texts.
AppException networkFailure(std::exception_ptr error, const NetworkFailureTexts& texts);

// Awaits the operation and throws its failure as networkFailure() words it.
template <typename T>
QCoro::Task<T> reportingFailures(NetworkFailureTexts texts, QCoro::Task<T> operation) {
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(operation);
      co_return;
    } else {
      co_return co_await std::move(operation);
    }
  } catch (...) {
    error = std::current_exception();
  }
  throw networkFailure(error, texts);
}

}  // namespace ferrowyn::ui
