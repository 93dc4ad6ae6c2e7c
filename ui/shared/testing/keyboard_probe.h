#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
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

// Presses and then releases a key as a user does: each goes to whatever has the keyboard at that
// moment (the active window when nothing has it), so a release that lands elsewhere shows.
inline QWidget* keyboardReceiver() {
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  return QApplication::activeWindow();
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyPress(keyboardReceiver(), key, modifiers);
}

inline void releaseKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyRelease(keyboardReceiver(), key, modifiers);
}

inline void tapKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  pressKey(key, modifiers);
  releaseKey(key, modifiers);
}

}  // namespace ferrowyn::ui::testing
