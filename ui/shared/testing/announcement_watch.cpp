/*
 * Filters the application's events and, when a notification widget gets its show event, records
 * the accessible name it has at that moment, for as long as the watch lives.
 */
#include "ui/shared/testing/announcement_watch.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui/shared/accessibility/notification.h"

namespace ferrowyn::ui::testing {

AnnouncementWatch::AnnouncementWatch() { qApp->installEventFilter(this); }

AnnouncementWatch::~AnnouncementWatch() { qApp->removeEventFilter(this); }

bool AnnouncementWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (isNotification(widget)) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      if (accessible != nullptr && accessible->role() == QAccessible::Notification) {
        _heard.append(accessible->text(QAccessible::Name));
      }
    }
  }
  // The base returns false, so the event still reaches its widget.
  return QObject::eventFilter(watched, event);
}

}  // namespace ferrowyn::ui::testing
