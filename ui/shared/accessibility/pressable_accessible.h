#pragma once

#include <QAccessibleWidget>

namespace ferrowyn::ui {

// A control as assistive technology presses it: the press action is offered, and works, only
// while the control takes presses (not busy, not behind an open dialog).
class PressableAccessible : public QAccessibleWidget {
 public:
  using QAccessibleWidget::QAccessibleWidget;

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (pressable()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& action) override {
    if (action != pressAction()) return QAccessibleWidget::doAction(action);
    if (pressable()) press();
  }

 protected:
  virtual bool pressable() const = 0;
  virtual void press() = 0;
};

}  // namespace ferrowyn::ui
