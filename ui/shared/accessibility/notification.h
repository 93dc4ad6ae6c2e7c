#pragma once

#include <QString>

class QWidget;

namespace ferrowyn::ui {

// Makes the widget a notification for assistive technology, named by its accessible name. AT-SPI's
// notification role is what screen readers speak as soon as it shows (Orca reads a notification on
// its showing change and says nothing for a plain alert; Qt 6.4's bridge forwards no announcement).
// Call before anything asks for the widget's interface.
void markAsNotification(QWidget* widget);
bool isNotification(const QWidget* widget);

// Names the notification by the text and has it heard: it shows, or, when it shows already, is
// told to assistive technology as showing again.
void showNotification(QWidget* notification, const QString& text);

}  // namespace ferrowyn::ui
