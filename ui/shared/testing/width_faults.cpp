/*
 * Walks a laid-out window's widgets and returns a line of text for each place where width runs
 * short. widthFaults takes the scroll areas, then the labels, then the push buttons, and the check
 * functions append to the one list it passes down by reference. checkLabel sorts labels by
 * wrapping, rich text and class, and hands the special cases to checkCut and checkWords. The
 * checks read the current geometry and change nothing, so the layouts must have run before the
 * call.
 */
#include "ui/shared/testing/width_faults.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>

#include "ui/shared/widgets/breaking_label.h"
#include "ui/shared/widgets/eliding_label.h"

namespace ferrowyn::ui::testing {
namespace {

// The part of the widget that its ancestors up to the window leave visible, in its own
// coordinates.
QRect unclippedPart(const QWidget& widget, const QWidget& window) {
  QRect visible = widget.rect();
  QPoint offset(0, 0);
  for (const QWidget* w = &widget; w != &window && !w->isWindow() && w->parentWidget();
       w = w->parentWidget()) {
    // The offset is the widget's origin in the parent's coordinates, so shifting the parent's rect
    // back by it gives the rect as the widget sees it. A widget 100 wide at x 250 in a parent 300
    // wide keeps 0 to 49, which is 50 pixels.
    offset += w->pos();
    visible &= w->parentWidget()->rect().translated(-offset);
  }
  return visible;
}

QString describe(const QWidget& widget, const QString& text, const QString& fault) {
  QString name = QString::fromLatin1(widget.metaObject()->className());
  if (!widget.objectName().isEmpty()) name += QLatin1Char('#') + widget.objectName();
  return QStringLiteral("%1 \"%2\" (%3 wide): %4").arg(name, text).arg(widget.width()).arg(fault);
}

// isVisibleTo asks whether the widget would show along with the window, so the window itself need
// not be on screen. The clipped part is empty as soon as one direction leaves nothing, as for a
// label scrolled out above.
bool isShown(const QWidget& widget, const QWidget& window) {
  return widget.isVisibleTo(&window) && !unclippedPart(widget, window).isEmpty();
}

void checkSides(const QWidget& widget, const QWidget& window, const QString& text,
                QStringList& faults) {
  const QRect visible = unclippedPart(widget, window);
  // Left and right only: a widget cut at the top or bottom, as in the middle of a scroll, passes.
  if (visible.left() > 0 || visible.right() < widget.rect().right()) {
    faults << describe(widget, text,
                       QStringLiteral("cut at a side, %1 of it shows").arg(visible.width()));
  }
}

// The row (a horizontal box layout) under the widget's parent that holds the widget itself.
const QBoxLayout* rowHolding(const QLayout& layout, const QWidget& widget) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (item->widget() == &widget) {
      const auto* box = qobject_cast<const QBoxLayout*>(&layout);
      const bool across = box && (box->direction() == QBoxLayout::LeftToRight ||
                                  box->direction() == QBoxLayout::RightToLeft);
      // The layout that holds the widget directly decides. For a widget in a column nested in a
      // row the answer is null, and the outer row's stretches do not count.
      return across ? box : nullptr;
    }
    if (item->layout()) {
      if (const QBoxLayout* row = rowHolding(*item->layout(), widget)) return row;
    }
  }
  return nullptr;
}

// What the stretches of the widget's row got beyond what they ask for: width the row could
// have given the widget instead.
int spareBeside(const QWidget& widget) {
  const QWidget* parent = widget.parentWidget();
  const QBoxLayout* row = parent && parent->layout() ? rowHolding(*parent->layout(), widget) : nullptr;
  if (!row) return 0;
  int spare = 0;
  for (int i = 0; i < row->count(); ++i) {
    if (QSpacerItem* spacer = row->itemAt(i)->spacerItem()) {
      // A plain stretch asks for 0, so its whole width counts; a fixed gap of 8 laid out at 8 adds
      // nothing. The clamp keeps a squeezed spacer from cancelling what another has to spare.
      spare += std::max(0, spacer->geometry().width() - spacer->sizeHint().width());
    }
  }
  return spare;
}

// A text cut with an ellipsis is due only where its room runs out: not where the room holds it
// whole (by the exact width the label cuts against), not where the label has its size hint, not
// where its row leaves width unused beside it.
void checkCut(const ElidingLabel& label, int room, QStringList& faults) {
  const QString shown = label.text();
  const QString whole = label.fullText();
  if (shown == whole) return;
  const qreal needed = QFontMetricsF(label.font()).horizontalAdvance(whole);
  const int spare = spareBeside(label);
  QString fault;
  // The first match names the fault, so a label is reported once at most. With 150.4 needed and a
  // room of 150 this test fails, and the size hint and then the row decide.
  if (needed <= room) {
    fault = QStringLiteral("needs %1 across and has %2").arg(needed).arg(room);
  } else if (label.width() >= label.sizeHint().width()) {
    fault = QStringLiteral("has its size hint, %1 wide").arg(label.sizeHint().width());
  } else if (spare > 0) {
    fault = QStringLiteral("its row leaves %1 across unused").arg(spare);
  } else {
    return;
  }
  faults << describe(label, whole, QStringLiteral("cut to \"%1\" although it ").arg(shown) + fault);
}

// A word-wrapped label breaks its lines only between words (a Chinese text between any two
// characters): a word wider than the room runs past the label's edge, however high the label is.
void checkWords(const QLabel& label, const QString& text, int room, QStringList& faults) {
  const QFontMetricsF metrics(label.font());
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  // toNextBoundary gives -1 past the end, which ends the loop. "Office workstation" breaks at 7
  // and 18; the first piece is "Office " with its space, trimmed because a space at a line's end
  // needs no room.
  for (qsizetype end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary()) {
    const QString word = text.mid(start, end - start).trimmed();
    start = end;
    const qreal needed = metrics.horizontalAdvance(word);
    if (needed > room) {
      faults << describe(label, text,
                         QStringLiteral("the word \"%1\" needs %2 across, has %3")
                             .arg(word)
                             .arg(needed)
                             .arg(room));
    }
  }
}

void checkLabel(const QLabel& label, const QWidget& window, QStringList& faults) {
  const QString text = label.text();
  if (text.isEmpty() || !isShown(label, window)) return;
  checkSides(label, window, text, faults);
  const int margin = label.margin();
  // contentsRect leaves out the frame but not the label's own margin: 200 wide without a frame and
  // with a margin of 10 leaves 180 for the text.
  const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  // Rich text is judged by its height alone, since measuring its source would count the tags as
  // width.
  if (label.wordWrap() || rich) {
    const int needed = label.heightForWidth(label.width());
    if (needed > label.height()) {
      faults << describe(label, text,
                         QStringLiteral("needs %1 high, has %2").arg(needed).arg(label.height()));
    }
    if (!rich && !qobject_cast<const BreakingLabel*>(&label)) {
      checkWords(label, text, room.width(), faults);
    }
    return;
  }
  // There is no return after this: the text an eliding label shows, ellipsis included, still has
  // to pass the width check below.
  if (const auto* eliding = qobject_cast<const ElidingLabel*>(&label)) {
    checkCut(*eliding, room.width(), faults);
  }
  const QFontMetrics metrics(label.font());
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int needed = metrics.horizontalAdvance(line);
    if (needed > room.width()) {
      faults << describe(label, line, QStringLiteral("needs %1 across, has %2")
                                          .arg(needed)
                                          .arg(room.width()));
    }
  }
}

void checkButton(const QPushButton& button, const QWidget& window, QStringList& faults) {
  const QString text = button.text();
  if (text.isEmpty() || !isShown(button, window)) return;
  checkSides(button, window, text, faults);
  QStyleOptionButton option;
  // initFrom fills only what widgets have in common, such as state, rect and palette, so text and
  // icon are set by hand before the style is asked for the room.
  option.initFrom(&button);
  option.text = text;
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  // The ampersand marks the shortcut letter and is not drawn, so "&Save" is measured as "Save". An
  // icon 18 wide then adds 22.
  int needed = QFontMetrics(button.font()).horizontalAdvance(QString(text).remove(QLatin1Char('&')));
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  if (needed > room.width()) {
    faults << describe(button, text,
                       QStringLiteral("needs %1 across, has %2").arg(needed).arg(room.width()));
  }
}

}  // namespace

QStringList widthFaults(const QWidget& window) {
  QStringList faults;
  for (const QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
    // A scroll area has a horizontal bar even while none is needed, so the test is whether it
    // shows.
    if (area->isVisibleTo(&window) && area->horizontalScrollBar()->isVisibleTo(&window)) {
      faults << describe(*area, QString(), QStringLiteral("scrolls sideways"));
    }
  }
  // findChildren goes through all descendants and matches subclasses too, so eliding and breaking
  // labels also arrive here.
  for (const QLabel* label : window.findChildren<QLabel*>()) checkLabel(*label, window, faults);
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    checkButton(*button, window, faults);
  }
  return faults;
}

}  // namespace ferrowyn::ui::testing
