#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ferrowyn::ui {

// Where the keyboard was, so that it can be given back later: the control and, for when the
// control is gone by then (its list was rebuilt), its kind, its place in the window and its
// ancestors, the nearest surviving one of which holds its neighbours.
class KeyboardMark {
 public:
  KeyboardMark() = default;
  static KeyboardMark of(QWidget* control);
  // The control the keyboard belongs to in the widget's window: the one that has it or, while
  // the keyboard waits for a control that is busy for a moment, that control.
  static KeyboardMark inWindowOf(const QWidget* widget);

  bool isEmpty() const { return _kind == nullptr; }
  QWidget* control() const { return _control; }
  QWidget* window() const { return _window; }
  const QMetaObject* kind() const { return _kind; }

  // What can take the keyboard now: the control, or when it is gone its nearest neighbour of
  // the same kind. Null when nothing can yet; `waiting` then tells whether something may later
  // (the control is busy, or its rebuilt neighbours are not enabled yet).
  QWidget* target(bool* waiting = nullptr) const;
  // The control of its kind nearest its place, other than itself; `waiting` as for target().
  QWidget* nearestNeighbour(bool* waiting = nullptr) const;
  // The control of its kind under scope nearest its place (a page made anew in its stead).
  QWidget* nearestIn(QWidget* scope, bool* waiting = nullptr) const;

  // Gives the keyboard to target(); when that must wait, the keyboard is held for it (see
  // installKeyboardRules) and nothing else in the window has it meanwhile.
  void restore() const;

 private:
  QPointer<QWidget> _control;
  QPointer<QWidget> _window;
  std::vector<QPointer<QWidget>> _ancestors;  // nearest first, up to the window
  const QMetaObject* _kind = nullptr;
  QPoint _centre;  // in the window's coordinates
};

// Whether the widget can take the keyboard by Tab now: shown, enabled and a Tab stop.
bool canTakeKeyboard(const QWidget* widget);

// Puts the keyboard on the page's first control in its Tab order (the page itself when it has
// none).
void focusFirstControl(QWidget* page);

// A widget about to be hidden lets go of the keyboard itself when a control inside it has it:
// hidden with it, Qt would hand the keyboard to the next control in the window, and a screen
// reader would hear that. True when it had the keyboard.
bool letGoOfKeyboard(QWidget* scope);

}  // namespace ferrowyn::ui
