#pragma once

class QWidget;

namespace ferrowyn::ui {

class KeyboardMark;

// Installs the kit's keyboard rules for the whole application, once, after the QApplication
// exists:
// - Return and keypad Enter press the focused button as Space does (text fields, combo boxes
//   and their lists keep their own Enter).
// - A control that is busy for a moment while it has the keyboard (disabled while its request
//   runs, hidden, or rebuilt) keeps it: Qt hands the keyboard to the next control in the chain,
//   the rules take it off that one and give it back to the control, or to the rebuilt control
//   nearest its place, as soon as it can take it. A text field that the keyboard moves on to
//   keeps it: it is the next step (a code is typed next). Any other placement of the keyboard,
//   by the user or by code, ends the wait.
void installKeyboardRules();

// Holds the keyboard for the mark's control until it can take it, as for a busy control. Does
// nothing when the rules are not installed.
void holdKeyboardFor(const KeyboardMark& mark);

// The control the keyboard is held for in the widget's window, if any.
const KeyboardMark* heldKeyboardMark(const QWidget* widget);

}  // namespace ferrowyn::ui
