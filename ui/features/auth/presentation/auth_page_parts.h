/*
 * Small builders that give the auth pages the same label and button styling. Each widget belongs
 * to the parent passed in, which deletes it under Qt's ownership rules; with a null parent the
 * caller owns it.
 */
#pragma once

#include <QLabel>
#include <QPushButton>

#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui::auth_page_parts {

inline QLabel* heading(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(textFont(TextRole::headlineSmall));
  return label;
}

inline QLabel* line(QWidget* parent) {
  auto* label = new QLabel(parent);
  // Keeps QLabel from detecting rich text, so markup characters in a message are shown as they
  // are.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(textFont(TextRole::bodyMedium));
  // palette() gives a const reference, so a copy is changed and set back.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, appColors().onSurfaceVariant);
  label->setPalette(palette);
  return label;
}

inline QPushButton* button(ButtonVariant variant, QWidget* parent) {
  auto* b = new QPushButton(parent);
  styleButton(*b, variant);
  return b;
}

// Sets both texts together, so the name a screen reader speaks follows each change of the visible
// one.
inline void setButtonText(QPushButton* b, const QString& text) {
  b->setText(text);
  b->setAccessibleName(text);
}

}  // namespace ferrowyn::ui::auth_page_parts
