/*
 * Gives marked widgets the notification role through a dynamic property: marking sets it, and a
 * factory reads it back when it builds the interface. Showing sets the name before the show event
 * goes out, so whoever reacts to the event reads the new text.
 */
#include "ui/shared/accessibility/notification.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ferrowyn::ui {
namespace {

constexpr char kNotification[] = "ferrowynNotification";

QAccessibleInterface* notificationAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // The factory is asked about objects of every class; nullptr passes unmarked ones on to the
  // other factories.
  if (widget == nullptr || !isNotification(widget)) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Notification);
}

}  // namespace

void markAsNotification(QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(notificationAccessible);
    return true;
  }();
  (void)installed;
  widget->setProperty(kNotification, true);
}

bool isNotification(const QWidget* widget) { return widget->property(kNotification).toBool(); }

void showNotification(QWidget* notification, const QString& text) {
  notification->setAccessibleName(text);
  if (notification->isVisible()) {
    // A show that follows another without a hide: showing again is what is heard.
    QAccessibleEvent event(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
    return;
  }
  notification->show();
}

}  // namespace ferrowyn::ui
