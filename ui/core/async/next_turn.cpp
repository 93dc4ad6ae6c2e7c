/*
 * Posts the coroutine's resumption as a queued call on the application object, so it runs from
 * that object's event loop.
 */
#include "ui/core/async/next_turn.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ferrowyn::ui {

void resumeOnNextTurn(std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const { resumeOnNextTurn(handle); }

}  // namespace ferrowyn::ui
