#include "ui/core/testing/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace ferrowyn::ui::testing {

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds safetyLimit) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > safetyLimit.count()) return false;
    // A short nested loop sleeps in the event dispatcher instead of spinning.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void drainEvents() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ferrowyn::ui::testing
