/*
 * Creates a plain-text label, so markup shows as typed, and recolours only the text role in a copy
 * of its palette.
 */
#include "ui/shared/widgets/text_label.h"

#include <QPalette>

namespace ferrowyn::ui {

QLabel* textLabel(const QString& text, TextRole role, QColor color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(textFont(role));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace ferrowyn::ui
