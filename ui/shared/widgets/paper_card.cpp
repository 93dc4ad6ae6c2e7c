/*
 * Draws a rounded card behind a padded column layout, with the painting kept in a free function
 * that works on other widgets too.
 */
#include "ui/shared/widgets/paper_card.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {

PaperCard::PaperCard(QWidget* parent, int radius) : QWidget(parent), _radius(radius) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 22);
  column->setSpacing(10);
}

// The cast relies on the constructor's layout still being the one installed.
QVBoxLayout* PaperCard::column() const { return static_cast<QVBoxLayout*>(layout()); }

void paintPaperCard(QWidget& card, int radius, int fillAlpha) {
  QPainter painter(&card);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0xFB, 0xFA, 0xF5, fillAlpha));
  painter.setPen(QPen(appColors().outlineVariant, 1));
  // A 1-pixel pen straddles its path: inset by 0.5, the outline of a 100-wide card covers 0 to 100
  // instead of being clipped.
  painter.drawRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void PaperCard::paintEvent(QPaintEvent*) { paintPaperCard(*this, _radius); }

}  // namespace ferrowyn::ui
