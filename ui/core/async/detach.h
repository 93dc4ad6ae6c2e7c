#pragma once

#include <QCoro/QCoroTask>
#include <utility>

namespace ferrowyn::ui {

// Runs work that nobody awaits to its end. The work reports through its own state (a
// controller's, for example); what it throws, a cancellation at teardown included, is dropped.
//   detach(_auth.bootstrap());
inline QCoro::Task<void> detach(QCoro::Task<void> work) {
  try {
    co_await std::move(work);
  } catch (...) {
  }
}

}  // namespace ferrowyn::ui
