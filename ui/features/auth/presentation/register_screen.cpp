/*
 * Builds the registration form on AuthFormPage and adds a second request beside the submit, the
 * one that mails a verification code. That request has its own state: _requestingCode while it
 * runs and _codeSent once one has succeeded. _syncCodeButton() shows this state on the button, and
 * setFieldsEnabled() combines it with the base page's busy state. _requestCode() changes the flags
 * and then calls setFieldsEnabled(), so fields and button follow together.
 */
#include "ui/features/auth/presentation/register_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/presentation/auth_form_rules.h"
#include "ui/features/auth/presentation/auth_page_parts.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/overlay/snack_bar.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/widgets/form_fields.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {

namespace parts = auth_page_parts;

namespace {

// Keeps "no error" as nullopt, which is what setError() takes to clear a field, and translates
// only a key that is there.
std::optional<QString> translated(const std::optional<QString>& key) {
  return key ? std::optional(i18n::tr(*key)) : std::nullopt;
}

}  // namespace

RegisterScreen::RegisterScreen(AuthController& auth, std::function<void()> onOpenLogin,
                               AppLanguage& language, Ticker* ticker, QWidget* parent)
    : AuthFormPage(auth, language, ticker, parent) {
  _heading = parts::heading(this);
  _line = parts::line(this);
  fields()->addWidget(_heading);
  fields()->addWidget(_line);
  fields()->addSpacing(6);
  _referral = form_fields::referralCode(this);
  fields()->addWidget(_referral);
  _email = form_fields::email(this);
  fields()->addWidget(_email);
  _sendCode = parts::button(ButtonVariant::outlined, this);
  // A minimum rather than a fixed height lets the button grow with its text.
  _sendCode->setMinimumHeight(40);
  fields()->addWidget(_sendCode);
  _code = form_fields::verificationCode(icons::vpnKey, this);
  fields()->addWidget(_code);
  _password = form_fields::password(this);
  fields()->addWidget(_password);

  _login = parts::button(ButtonVariant::text, this);
  actions()->addWidget(_login);
  connect(_login, &QPushButton::clicked, this, [onOpenLogin] {
    if (onOpenLogin) onOpenLogin();
  });
  connect(_sendCode, &QPushButton::clicked, this, [this] { _requestCode(); });
  // Return in the e-mail field goes straight to the code field, past the send button; Tab does
  // stop at the button.
  connect(_email->edit(), &QLineEdit::returnPressed, _code->edit(),
          qOverload<>(&QWidget::setFocus));
  connect(_password->edit(), &QLineEdit::returnPressed, this, &RegisterScreen::submit);
  // The referral field is left out, so typing there does not clear the controller's error.
  for (TextField* field : {_email, _code, _password}) {
    connect(field->edit(), &QLineEdit::textEdited, this, [this] {
      if (this->auth().state().error) this->auth().clearError();
    });
  }
  // Each call places its second widget right after the first, so the pairs must run in visual
  // order to form one chain: referral, e-mail, send button, code, password.
  setTabOrder(_referral->edit(), _email->edit());
  setTabOrder(_email->edit(), _sendCode);
  setTabOrder(_sendCode, _code->edit());
  setTabOrder(_code->edit(), _password->edit());
  finishLayout();
}

void RegisterScreen::retranslate() {
  _heading->setText(i18n::tr(QStringLiteral("注册账号")));
  _line->setText(i18n::tr(QStringLiteral("邮箱验证后注册，成功自动赠送 7 天体验。")));
  _referral->setLabel(i18n::tr(QStringLiteral("邀请码（选填）")));
  _referral->setHelp(i18n::tr(QStringLiteral("仅注册时绑定，注册成功后额外获赠 7 天。")));
  _email->setLabel(i18n::tr(QStringLiteral("邮箱")));
  _code->setLabel(i18n::tr(QStringLiteral("验证码")));
  _password->setLabel(i18n::tr(QStringLiteral("密码")));
  parts::setButtonText(_login, i18n::tr(QStringLiteral("已有账号，去登录")));
  // The send button's text depends on the request state, so it is chosen there and not set here.
  _syncCodeButton();
}

bool RegisterScreen::validate() {
  // All four rules run before the result is formed, so one submit marks every wrong field and
  // clears the mark on every right one.
  const auto referral = auth_form_rules::referralCode(_referral->text());
  const auto email = auth_form_rules::email(_email->text());
  const auto code = auth_form_rules::registrationCode(_code->text());
  const auto password = auth_form_rules::registrationPassword(_password->text());
  _referral->setError(translated(referral));
  _email->setError(translated(email));
  _code->setError(translated(code));
  _password->setError(translated(password));
  return !referral && !email && !code && !password;
}

void RegisterScreen::submitValid() {
  // Outer spaces, easily picked up when pasting, are cut from everything but the password, which
  // goes as typed.
  auth().registerAccount(_email->text().trimmed(), _password->text(),
                         _referral->text().trimmed(), _code->text().trimmed());
}

QString RegisterScreen::submitText() const { return i18n::tr(QStringLiteral("注册")); }

void RegisterScreen::setFieldsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{_referral, _code, _password, _login}) {
    w->setEnabled(enabled);
  }
  // The address must not change while a code is being sent to it. With enabled true and a request
  // running, the other fields open but this one stays locked.
  _email->setEnabled(enabled && !_requestingCode);
  _syncCodeButton();
}

// The running request is tested first, so a resend shows the sending text although _codeSent is
// already true. When it ends, the resend text returns.
void RegisterScreen::_syncCodeButton() {
  QString text = QStringLiteral("发送验证码");
  if (_requestingCode) {
    text = QStringLiteral("发送中…");
  } else if (_codeSent) {
    text = QStringLiteral("重新发送验证码");
  }
  parts::setButtonText(_sendCode, i18n::tr(text));
  // Only the page's own submit disables the button; a running code request does not.
  _sendCode->setEnabled(!isBusy());
  // Busy while its request runs, so the keyboard stays on it.
  ui::setBusy(_sendCode, _requestingCode);
}

QCoro::Task<void> RegisterScreen::_requestCode() {
  const std::optional<QString> emailError = auth_form_rules::email(_email->text());
  // A bad address is reported before a request in progress. In either case a snack bar answers the
  // click and no second request starts.
  if (emailError || _requestingCode) {
    const QString message =
        emailError ? i18n::tr(*emailError) : i18n::tr(QStringLiteral("验证码发送中，请稍候。"));
    SnackBarHost::of(this)->showSnackBar(SnackBar(message));
    co_return;
  }
  QPointer<RegisterScreen> self(this);
  _requestingCode = true;
  // Called after the flag is set, because it reads the flag to lock the e-mail field and to mark
  // the button busy.
  setFieldsEnabled(!isBusy());
  // Stays false if the request throws, so a failure skips the success message and the focus move
  // below.
  bool sent = false;
  try {
    sent = co_await auth().requestRegistrationCode(_email->text().trimmed());
  } catch (const OperationCancelled&) {
    co_return;  // the controller went away with the page
  } catch (...) {
    // The controller's error state carries the failure to the error line.
  }
  // The page may have been destroyed during the wait; members are used again only past this point.
  if (!self) co_return;
  if (sent) {
    _codeSent = true;
    SnackBarHost::of(this)->showSnackBar(
        SnackBar(i18n::tr(QStringLiteral("验证码已发送，请查收邮箱。"))));
  }
  // Cleared on success and failure alike. The fields must be enabled before the focus moves below,
  // since a disabled widget cannot take the keyboard.
  _requestingCode = false;
  setFieldsEnabled(!isBusy());
  // The code from the mail is what comes next.
  if (sent && hasKeyboardInside(_sendCode)) _code->edit()->setFocus(Qt::OtherFocusReason);
}

}  // namespace ferrowyn::ui
