#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <string>

namespace ferrowyn::ui::testing {

// Runs what the event loop would run next, deletions included, so that a keyboard rule queued
// for the next turn has acted.
inline void settleEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The object name of the widget that has the keyboard, for readable expectations.
inline std::string focusName() {
  QWidget* focused = QApplication::focusWidget();
  return focused != nullptr ? focused->objectName().toStdString() : "(nowhere)";
}

}  // namespace ferrowyn::ui::testing
