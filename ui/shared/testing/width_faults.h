#pragma once

#include <QStringList>

class QWidget;

namespace ferrowyn::ui::testing {

// What of a laid-out window does not fit its width, one line each, naming the widget and its
// text: a horizontal scroll bar that shows; a one-line label or a push button whose text is
// wider than its room by its own font metrics (a text cut with an ellipsis fits its room); an
// eliding label that cuts its text although its room holds it whole, it has its size hint or
// its row leaves width unused; a word-wrapped label shorter than its lines, or holding a word
// wider than its room (a BreakingLabel breaks such a word, so only its height is checked); a
// label or button that an enclosing widget cuts at a side. Widgets scrolled wholly out of view
// are not looked at.
//
//   renderer.render(page, {480, 520});
//   EXPECT_EQ(widthFaults(page), QStringList());
QStringList widthFaults(const QWidget& window);

}  // namespace ferrowyn::ui::testing
