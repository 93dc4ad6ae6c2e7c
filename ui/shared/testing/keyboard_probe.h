#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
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

// Holds a key down: its press, the repeats (marked as auto-repeated or not, as Qt on X11 may
// leave them), then its release, each to whatever has the keyboard at that moment.
inline void holdKey(Qt::Key key, int repeats, bool marked) {
  pressKey(key);
  for (int i = 0; i < repeats; ++i) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, marked);
    QApplication::sendEvent(keyboardReceiver(), &repeat);
  }
  releaseKey(key);
}

// A key held down as the X server repeats it when Qt does not mark the repeats: each comes as a
// release and a press at the same instant, then the real release follows later.
inline void holdKeyAsTheXServerRepeats(Qt::Key key, int repeats) {
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  quint64 instant = 1000;
  const auto send = [&](QEvent::Type type) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    event.setTimestamp(instant);
    QApplication::sendEvent(keyboardReceiver(), &event);
  };
  send(QEvent::KeyPress);
  for (int i = 0; i < repeats; ++i) {
    instant += 33;
    send(QEvent::KeyRelease);
    send(QEvent::KeyPress);
  }
  instant += 400;
  send(QEvent::KeyRelease);
}

}  // namespace ferrowyn::ui::testing
