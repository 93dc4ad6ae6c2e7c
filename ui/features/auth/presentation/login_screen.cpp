/*
 * Builds the sign-in form on top of AuthFormPage, which supplies the field and action columns,
 * submit() and the controller access used here. The constructor creates and wires the widgets but
 * leaves their texts to retranslate(), so a language change can set them again. Submitting is
 * split in two: validate() marks the wrong fields and submitValid() hands the input to the
 * controller.
 */
#include "ui/features/auth/presentation/login_screen.h"

#include <QVBoxLayout>

#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/presentation/auth_form_rules.h"
#include "ui/features/auth/presentation/auth_page_parts.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/widgets/form_fields.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {

namespace parts = auth_page_parts;

LoginScreen::LoginScreen(AuthController& auth, std::function<void()> onOpenRegister,
                         std::function<void()> onForgotPassword, AppLanguage& language,
                         Ticker* ticker, QWidget* parent)
    : AuthFormPage(auth, language, ticker, parent) {
  _heading = parts::heading(this);
  _line = parts::line(this);
  fields()->addWidget(_heading);
  fields()->addWidget(_line);
  fields()->addSpacing(6);
  _email = form_fields::email(this);
  fields()->addWidget(_email);
  _password = form_fields::password(this);
  fields()->addWidget(_password);

  _forgot = parts::button(ButtonVariant::text, this);
  _register = parts::button(ButtonVariant::text, this);
  actions()->addWidget(_forgot);
  actions()->addWidget(_register);
  // Captured by value because the page keeps no member for the callback; with an empty one the
  // click does nothing.
  connect(_forgot, &QPushButton::clicked, this, [onForgotPassword] {
    if (onForgotPassword) onForgotPassword();
  });
  connect(_register, &QPushButton::clicked, this, [onOpenRegister] {
    if (onOpenRegister) onOpenRegister();
  });
  // Return walks the form, from e-mail to password and from there into submit(). setFocus is
  // overloaded, so qOverload<> picks the version without arguments.
  connect(_email->edit(), &QLineEdit::returnPressed, _password->edit(),
          qOverload<>(&QWidget::setFocus));
  connect(_password->edit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);
  for (TextField* field : {_email, _password}) {
    connect(field->edit(), &QLineEdit::textEdited, this, [this] {
      // textEdited fires for the user's typing but not for setText(). The check spares a
      // clearError() on each key while there is no error.
      if (this->auth().state().error) this->auth().clearError();
    });
  }
  setTabOrder(_email->edit(), _password->edit());
  finishLayout();
}

void LoginScreen::retranslate() {
  _heading->setText(i18n::tr(QStringLiteral("登录账号")));
  _line->setText(i18n::tr(QStringLiteral("登录后开启澜帆连接。")));
  _email->setLabel(i18n::tr(QStringLiteral("邮箱")));
  _password->setLabel(i18n::tr(QStringLiteral("密码")));
  parts::setButtonText(_forgot, i18n::tr(QStringLiteral("忘记密码")));
  parts::setButtonText(_register, i18n::tr(QStringLiteral("注册账号")));
}

bool LoginScreen::validate() {
  const auto emailError = auth_form_rules::email(_email->text());
  const auto passwordError = auth_form_rules::loginPassword(_password->text());
  // Both rules have already run, so two wrong fields are marked in one go; nullopt takes an old
  // mark away.
  _email->setError(emailError ? std::optional(i18n::tr(*emailError)) : std::nullopt);
  _password->setError(passwordError ? std::optional(i18n::tr(*passwordError)) : std::nullopt);
  return !emailError && !passwordError;
}

// The e-mail loses its outer spaces, but the password goes exactly as typed, since a space may
// belong to it.
void LoginScreen::submitValid() { auth().login(_email->text().trimmed(), _password->text()); }

QString LoginScreen::submitText() const { return i18n::tr(QStringLiteral("登录")); }

void LoginScreen::setFieldsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{_email, _password, _forgot, _register}) {
    w->setEnabled(enabled);
  }
}

}  // namespace ferrowyn::ui
