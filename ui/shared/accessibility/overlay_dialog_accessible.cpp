#include "ui/shared/accessibility/overlay_dialog_accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStringList>

#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/theme/icons.h"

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
    if (kind == QAccessible::Description) return _message();
    return QAccessibleWidget::text(kind);
  }

 private:
  OverlayDialog* _dialog() const { return static_cast<OverlayDialog*>(widget()); }

  // Its own description (its text, or its content's description), or else every line it shows
  // besides its title and its buttons: content such as a sentence quoting a device's name is
  // read as the message it is.
  QString _message() const {
    const OverlayDialog* dialog = _dialog();
    if (!dialog->accessibleDescription().isEmpty()) return dialog->accessibleDescription();
    QStringList lines;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      const QString line = label->text();
      if (line.isEmpty() || line == dialog->accessibleName() || holdsIconGlyph(line)) continue;
      if (!label->isVisibleTo(dialog) || qobject_cast<QAbstractButton*>(label->parentWidget())) {
        continue;
      }
      lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
  }
};

}  // namespace

QAccessibleInterface* overlayDialogAccessible(const QString&, QObject* object) {
  // Asked with the most derived class name first, so every subclass gets this interface.
  if (auto* dialog = qobject_cast<OverlayDialog*>(object)) return new OverlayDialogAccessible(dialog);
  return nullptr;
}

}  // namespace ferrowyn::ui
