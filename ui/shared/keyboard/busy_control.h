#pragma once

class QWidget;

namespace ferrowyn::ui {

// A control busy for a moment (its request runs) stays enabled and focusable and keeps the
// keyboard, so that the keyboard never passes through its neighbours. While busy it ignores
// presses by the mouse, the keyboard and assistive technology, and reads to assistive technology
// as busy and unavailable. Use it instead of disabling or hiding a control while it waits.
void setBusy(QWidget* control, bool busy);
bool isBusy(const QWidget* control);

// Installs the accessible interface of push and tool buttons that tells their busy state. Done
// by installKeyboardOwner(); a button's interface made before it stays Qt's own.
void installBusyButtonAccessibility();

}  // namespace ferrowyn::ui
