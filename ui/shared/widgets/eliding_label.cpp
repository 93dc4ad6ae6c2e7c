#include "ui/shared/widgets/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace ferrowyn::ui {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  _measure();
}

// Pages set their texts on every redraw; an unchanged one is neither measured nor cut again.
void ElidingLabel::setFullText(const QString& text) {
  if (text == _fullText) return;
  _fullText = text;
  setAccessibleName(text);
  _measure();
  updateGeometry();
  _elide();
}

// Advances have fractions (letter spacing, display scales): the hint rounds the exact width up,
// so a label given its hint never cuts its own text.
QSize ElidingLabel::sizeHint() const {
  const QMargins frame = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
  return QSize(qCeil(_fullTextWidth), _lineHeight).grownBy(frame);
}

QSize ElidingLabel::minimumSizeHint() const {
  return QSize(0, sizeHint().height());
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  _elide();
}

void ElidingLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    _measure();
    updateGeometry();
    _elide();
  }
}

void ElidingLabel::_measure() {
  _fullTextWidth = QFontMetricsF(font()).horizontalAdvance(_fullText);
  _lineHeight = QFontMetrics(font()).height();
}

// The same exact width decides whether to cut as the hint asks for, so the whole text shows
// wherever it fits; only a text that does not gets the ellipsis.
void ElidingLabel::_elide() {
  const int room = contentsRect().width() - 2 * margin();
  setText(_fullTextWidth <= room ? _fullText : _cutTo(room));
}

// The longest start of the text, whole characters, that fits with the ellipsis, measured as it
// is drawn. QFontMetrics::elidedText measures the kept characters and the ellipsis apart, and
// with letter spacing its result can come out wider than the room.
QString ElidingLabel::_cutTo(int room) const {
  const QFontMetricsF metrics(font());
  const QString ellipsis(QChar(0x2026));
  QList<int> ends;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, _fullText);
  for (qsizetype end = characters.toNextBoundary(); end > 0 && end < _fullText.size();
       end = characters.toNextBoundary()) {
    ends << int(end);
  }
  const auto fits = [&](int length) {
    return metrics.horizontalAdvance(_fullText.left(length) + ellipsis) <= room;
  };
  if (!fits(0)) return {};
  // Widths grow with the length: the last end that fits, by halving.
  int fitting = 0;
  qsizetype low = 0;
  qsizetype high = ends.size();
  while (low < high) {
    const qsizetype middle = (low + high) / 2;
    if (fits(ends[middle])) {
      fitting = ends[middle];
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return _fullText.left(fitting) + ellipsis;
}

}  // namespace ferrowyn::ui
