/*
 * Builds ready-made TextField variants for account forms, each setting the leading icon and then
 * configuring the inner line edit; the checking of input is left to the caller.
 */
#include "ui/shared/widgets/form_fields.h"

#include "ui/shared/theme/icons.h"

namespace ferrowyn::ui::form_fields {

TextField* email(QWidget* parent) {
  auto* field = new TextField(parent);
  field->setLeadingIcon(icons::mailOutline);
  field->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  return field;
}

TextField* password(QWidget* parent) {
  auto* field = new TextField(parent);
  field->setLeadingIcon(icons::lockOutline);
  field->edit()->setEchoMode(QLineEdit::Password);
  return field;
}

TextField* referralCode(QWidget* parent) {
  auto* field = new TextField(parent);
  field->setLeadingIcon(icons::cardGiftcard);
  // The line edit itself enforces this limit, so longer pasted text is cut, whereas the upper-case
  // hint below only advises input methods and lower case still gets through.
  field->edit()->setMaxLength(16);
  field->edit()->setInputMethodHints(Qt::ImhPreferUppercase);
  return field;
}

TextField* verificationCode(char32_t icon, QWidget* parent) {
  auto* field = new TextField(parent);
  field->setLeadingIcon(icon);
  field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  return field;
}

}  // namespace ferrowyn::ui::form_fields
