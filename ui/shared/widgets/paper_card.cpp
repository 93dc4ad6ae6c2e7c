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

QVBoxLayout* PaperCard::column() const { return static_cast<QVBoxLayout*>(layout()); }

void PaperCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0xFB, 0xFA, 0xF5, 232));
  painter.setPen(QPen(appColors().outlineVariant, 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

}  // namespace ferrowyn::ui
