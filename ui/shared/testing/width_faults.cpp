#include "ui/shared/testing/width_faults.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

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

bool isShown(const QWidget& widget, const QWidget& window) {
  return widget.isVisibleTo(&window) && !unclippedPart(widget, window).isEmpty();
}

void checkSides(const QWidget& widget, const QWidget& window, const QString& text,
                QStringList& faults) {
  const QRect visible = unclippedPart(widget, window);
  if (visible.left() > 0 || visible.right() < widget.rect().right()) {
    faults << describe(widget, text,
                       QStringLiteral("cut at a side, %1 of it shows").arg(visible.width()));
  }
}

void checkLabel(const QLabel& label, const QWidget& window, QStringList& faults) {
  const QString text = label.text();
  if (text.isEmpty() || !isShown(label, window)) return;
  checkSides(label, window, text, faults);
  const int margin = label.margin();
  const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (label.wordWrap() || rich) {
    const int needed = label.heightForWidth(label.width());
    if (needed > label.height()) {
      faults << describe(label, text,
                         QStringLiteral("needs %1 high, has %2").arg(needed).arg(label.height()));
    }
    return;
  }
  if (const auto* eliding = qobject_cast<const ElidingLabel*>(&label)) {
    // By the exact width the label itself cuts against: a cut is due only where it exceeds.
    const qreal whole = QFontMetricsF(label.font()).horizontalAdvance(eliding->fullText());
    if (text != eliding->fullText() && whole <= room.width()) {
      faults << describe(label, eliding->fullText(),
                         QStringLiteral("cut to \"%1\" although it needs %2 across and has %3")
                             .arg(text)
                             .arg(whole)
                             .arg(room.width()));
    }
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
  option.initFrom(&button);
  option.text = text;
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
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
    if (area->isVisibleTo(&window) && area->horizontalScrollBar()->isVisibleTo(&window)) {
      faults << describe(*area, QString(), QStringLiteral("scrolls sideways"));
    }
  }
  for (const QLabel* label : window.findChildren<QLabel*>()) checkLabel(*label, window, faults);
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    checkButton(*button, window, faults);
  }
  return faults;
}

}  // namespace ferrowyn::ui::testing
