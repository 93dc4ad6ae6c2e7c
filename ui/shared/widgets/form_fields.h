#pragma once

#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui::form_fields {

// The account forms' fields, set up alike on every page that asks for them; the page adds the
// label and places them.

// An e-mail address: mail icon, e-mail keyboard.
TextField* email(QWidget* parent);
// A password: lock icon, hidden text.
TextField* password(QWidget* parent);
// An optional referral code: gift icon, at most 16 characters, upper case preferred.
TextField* referralCode(QWidget* parent);
// A mailed verification code: digits.
TextField* verificationCode(char32_t icon, QWidget* parent);

}  // namespace ferrowyn::ui::form_fields
