#include "ui/shared/keyboard/busy_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/shared/accessibility/pressable_accessible.h"
#include "ui/shared/theme/app_theme.h"

namespace ferrowyn::ui {
namespace {

// The style sheets select on it, so a busy button looks unavailable.
constexpr char kBusy[] = "busy";

QString withoutMnemonic(QString text) {
  for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i < text.size();
       i = text.indexOf(QLatin1Char('&'), i + 1)) {
    text.remove(i, 1);
  }
  return text;
}

// A push or tool button as assistive technology sees it, with its busy state: busy and
// unavailable, and its press refused, while its request runs.
class BusyButtonAccessible final : public PressableAccessible {
 public:
  explicit BusyButtonAccessible(QAbstractButton* button)
      : PressableAccessible(button, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? withoutMnemonic(_button()->text()) : name;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (_button()->isDown()) state.pressed = true;
    if (auto* push = qobject_cast<QPushButton*>(_button()); push != nullptr && push->isDefault()) {
      state.defaultButton = true;
    }
    if (isBusy(_button())) {
      state.busy = true;
      state.disabled = true;
    }
    return state;
  }

 protected:
  bool pressable() const override { return _button()->isEnabled() && !isBusy(_button()); }
  void press() override { _button()->animateClick(); }

 private:
  QAbstractButton* _button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Answers for plain push and tool buttons only: checkable ones and those with a menu keep Qt's
// interface (their roles differ), and a class with a factory of its own is asked before these
// base class names come up.
QAccessibleInterface* busyButtonAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QPushButton") && className != QLatin1String("QToolButton")) {
    return nullptr;
  }
  auto* button = qobject_cast<QAbstractButton*>(object);
  if (button == nullptr || button->isCheckable()) return nullptr;
  if (auto* push = qobject_cast<QPushButton*>(button); push != nullptr && push->menu() != nullptr) {
    return nullptr;
  }
  if (auto* tool = qobject_cast<QToolButton*>(button); tool != nullptr && tool->menu() != nullptr) {
    return nullptr;
  }
  return new BusyButtonAccessible(button);
}

}  // namespace

void installBusyButtonAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(busyButtonAccessible);
    return true;
  }();
  (void)installed;
}

bool isBusy(const QWidget* control) {
  return control != nullptr && control->property(kBusy).toBool();
}

void setBusy(QWidget* control, bool busy) {
  if (control == nullptr || isBusy(control) == busy) return;
  control->setProperty(kBusy, busy ? QVariant(true) : QVariant());
  // A press under way when the request started ends without a click.
  if (auto* button = qobject_cast<QAbstractButton*>(control); busy && button != nullptr) {
    button->setDown(false);
  }
  restyleButton(*control);
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    changed.busy = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace ferrowyn::ui
