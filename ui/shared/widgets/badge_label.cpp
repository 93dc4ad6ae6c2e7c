/*
 * Paints a rounded frame and lets QLabel draw its text over it. The constructor passes the style's
 * font, padding and text colour on to QLabel, while fill and outline are read at each paint.
 */
#include "ui/shared/widgets/badge_label.h"

#include <QPainter>
#include <QPen>

namespace ferrowyn::ui {

BadgeLabel::Style BadgeLabel::tinted(QColor fill, QColor text) {
  Style style;
  style.fill = fill;
  style.text = text;
  return style;
}

// The fill is left invalid, so paintEvent() draws only the outline.
BadgeLabel::Style BadgeLabel::sealed(QColor color) {
  Style style;
  style.radius = 3;
  style.text = color;
  style.outline = color;
  return style;
}

BadgeLabel::BadgeLabel(const QString& text, Style style, QWidget* parent)
    : QLabel(text, parent), _style(std::move(style)) {
  // Plain text keeps markup in the string from being interpreted.
  setTextFormat(Qt::PlainText);
  // The parameter has been moved from, so only _style is read from here on.
  setFont(textFont(_style.role));
  setContentsMargins(_style.padding);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, _style.text);
  setPalette(palette);
  // The badge may shrink below its hint in width but does not stretch with the layout.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void BadgeLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF frame(rect());
  if (_style.outline.isValid()) {
    // Half the pen inside, so the whole line is drawn.
    const double inset = _style.outlineWidth / 2;
    frame.adjust(inset, inset, -inset, -inset);
    painter.setPen(QPen(_style.outline, _style.outlineWidth));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(_style.fill.isValid() ? QBrush(_style.fill) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(frame, _style.radius, _style.radius);
  // Two painters must not be active on one widget, so this one ends before QLabel starts its own.
  painter.end();
  QLabel::paintEvent(event);
}

}  // namespace ferrowyn::ui
