#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace ferrowyn::ui {

// An accessible factory: every OverlayDialog is a dialog, modal until it has its answer, named
// by its accessible name (the title) and described by its accessible description (the message),
// or, where it has none, by the lines of its content.
QAccessibleInterface* overlayDialogAccessible(const QString& className, QObject* object);

}  // namespace ferrowyn::ui
