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
  // The control that has the keyboard in the widget's window; before the window is first active,
  // the window's own focus widget, which is where it will be.
  static KeyboardMark inWindowOf(const QWidget* widget);

  bool isEmpty() const { return _kind == nullptr; }
  QWidget* control() const { return _control; }
  QWidget* window() const { return _window; }
  const QMetaObject* kind() const { return _kind; }

  // What can take the keyboard now: the control, or when it cannot (it is gone, or hidden with a
  // page that is not back) its nearest neighbour of the same kind. Null when neither can.
  QWidget* target() const;
  // The control of its kind nearest its place, other than itself: under its nearest ancestor that
  // still shows and holds one.
  QWidget* nearestNeighbour() const;
  // The control of its kind under scope nearest its place (a page made anew in its stead).
  QWidget* nearestIn(QWidget* scope) const;

  // Gives the keyboard to target(), or when there is none to the first control of fallback.
  void restore(QWidget* fallback = nullptr) const;

 private:
  QPointer<QWidget> _control;
  QPointer<QWidget> _window;
  std::vector<QPointer<QWidget>> _ancestors;  // nearest first, up to the window
  const QMetaObject* _kind = nullptr;
  QPoint _centre;  // in the window's coordinates
};

// Keeps the keyboard through a rebuild of the controls under scope. Made before the old controls
// go, it takes the keyboard off them when one of them has it; after its end, once the new controls
// show, it gives it to the new control of the same kind nearest the old one's place. Hide the old
// controls as they go.
class KeyboardKeptThrough {
 public:
  explicit KeyboardKeptThrough(QWidget* scope);
  ~KeyboardKeptThrough();
  KeyboardKeptThrough(const KeyboardKeptThrough&) = delete;
  KeyboardKeptThrough& operator=(const KeyboardKeptThrough&) = delete;

 private:
  KeyboardMark _mark;
  QPointer<QWidget> _scope;
};

// Whether the widget can take the keyboard by Tab now: shown, enabled and a Tab stop.
bool canTakeKeyboard(const QWidget* widget);

// The first (or last) control under scope in the window's Tab order; null when it has none.
QWidget* firstControlIn(const QWidget* scope, bool last = false);

// Puts the keyboard on the first (or last) control under scope in its Tab order, scrolled into
// view. False, and the keyboard left where it is, when scope has none.
bool focusFirstControl(QWidget* scope, bool last = false,
                       Qt::FocusReason reason = Qt::OtherFocusReason);

// A widget about to be hidden or rebuilt lets go of the keyboard itself when a control inside it
// has it: hidden with it, Qt would hand the keyboard to the next control in the window, and a
// screen reader would hear that. True when it had the keyboard.
bool letGoOfKeyboard(QWidget* scope);

// Whether a control under scope has the keyboard in its window.
bool hasKeyboardInside(const QWidget* scope);

}  // namespace ferrowyn::ui
