#pragma once

#include <QString>

class QWidget;

namespace ferrowyn::ui {

// Has a screen reader say a line that appeared in answer to the user's action, once, as it says a
// snack bar: the window's announcer, a notification named by the text, comes to show (AT-SPI:
// role notification, object:state-changed:showing with detail1 = 1). The text is the one the page
// shows, so it is in the interface's language. Call it where the line appears in answer to the
// action, never where the page sets its texts again for a redraw or a language switch; a line
// that is announced does not also come as a snack bar.
//
//   _errorLine->setText(i18n::tr(error->message()));
//   announce(this, _errorLine->text());
void announce(QWidget* inWindowOf, const QString& text);

}  // namespace ferrowyn::ui
