#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <utility>

#include "ui/core/errors/app_exception.h"
#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui::testing {

// Runs the task to its end and gives the AppException it failed with. A task that succeeds is
// a test failure; any other error propagates to the test.
template <typename T>
AppException appFailureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const AppException& e) {
    return e;
  }
  ADD_FAILURE() << "the task did not fail with an AppException";
  return AppException(AppExceptionType::unexpected, QString());
}

}  // namespace ferrowyn::ui::testing
