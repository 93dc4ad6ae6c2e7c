#include "ui/shared/accessibility/overlay_dialog_accessible.h"

#include <QAccessibleWidget>

#include "ui/shared/overlay/overlay_dialog.h"

namespace ferrowyn::ui {
namespace {

class OverlayDialogAccessible final : public QAccessibleWidget {
 public:
  explicit OverlayDialogAccessible(OverlayDialog* dialog)
      : QAccessibleWidget(dialog, QAccessible::Dialog) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // The layer keeps everything behind an open dialog out of reach.
    state.modal = !_dialog()->isFinished();
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    // Qt falls back to the tool tip; a dialog's description is its message or nothing.
    if (kind == QAccessible::Description) return _dialog()->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }

 private:
  OverlayDialog* _dialog() const { return static_cast<OverlayDialog*>(widget()); }
};

}  // namespace

QAccessibleInterface* overlayDialogAccessible(const QString&, QObject* object) {
  // Asked with the most derived class name first, so every subclass gets this interface.
  if (auto* dialog = qobject_cast<OverlayDialog*>(object)) return new OverlayDialogAccessible(dialog);
  return nullptr;
}

}  // namespace ferrowyn::ui
