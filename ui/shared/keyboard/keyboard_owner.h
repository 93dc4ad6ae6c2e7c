#pragma once

class QWidget;

namespace ferrowyn::ui {

// The kit's one owner of the keyboard. Installed once for the whole application, after the
// QApplication exists:
// - A key acts on the control that received its press: a release whose press went elsewhere
//   (or was never seen) reaches nothing, so Enter that closes a dialog never presses the control
//   the keyboard goes back to.
// - An auto-repeated Return, Enter, Space or Select presses and submits nothing: one press, one
//   action, text fields' Enter included. A second press of a key that was never released, or a
//   press at the very instant of its release (how the X server repeats), counts as a repeat,
//   marked or not.
// - Return and keypad Enter press the focused button as Space does (check boxes and radio buttons
//   keep Space only; text fields and combo boxes keep their own Enter).
// - A busy control (setBusy) keeps the keyboard and ignores presses of keys and the mouse.
// - Tab when nothing has the keyboard goes to the first control of the dialog or page on top
//   (Shift+Tab to its last), scrolled into view.
void installKeyboardOwner();

// What a widget is to the owner: a page or a dialog the keyboard starts in, or a place it only
// passes through (a snack bar), from which it goes back to where it came from.
enum class KeyboardScope { page, dialog, passing };

// Marks the widget as a scope. The navigator, the signed-in frame and the overlay mark theirs.
void markKeyboardScope(QWidget* widget, KeyboardScope kind);

// The dialog on top in the widget's window, or else the innermost page showing; null for none.
QWidget* keyboardScopeOnTop(const QWidget* widget);

// A passing scope about to be hidden: when the keyboard is inside it, it goes back to the
// control it came from (or its nearest neighbour), else to the first control of what is on top,
// without passing through the controls Qt would hand it to.
void keyboardLeaves(QWidget* scope);

}  // namespace ferrowyn::ui
