#include "ui/shared/widgets/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace ferrowyn::ui {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ElidingLabel::setFullText(const QString& text) {
  _fullText = text;
  setAccessibleName(text);
  updateGeometry();
  _elide();
}

QSize ElidingLabel::sizeHint() const {
  const QMargins frame = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(_fullText), metrics.height()).grownBy(frame);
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
    updateGeometry();
    _elide();
  }
}

void ElidingLabel::_elide() {
  const int room = contentsRect().width() - 2 * margin();
  setText(QFontMetrics(font()).elidedText(_fullText, Qt::ElideRight, room));
}

}  // namespace ferrowyn::ui
