/*
 * Declares the registration form, which fills in AuthFormPage's steps and runs a separate
 * coroutine for the e-mail code. The two bool members hold that request's state.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "ui/features/auth/presentation/auth_form_page.h"

class QLabel;

namespace ferrowyn::ui {

class TextField;

// The registration page, with the e-mail code request.
class RegisterScreen : public AuthFormPage {
  Q_OBJECT

 public:
  RegisterScreen(AuthController& auth, std::function<void()> onOpenLogin, AppLanguage& language,
                 Ticker* ticker, QWidget* parent = nullptr);

  TextField* referralField() const { return _referral; }
  TextField* emailField() const { return _email; }
  TextField* codeField() const { return _code; }
  TextField* passwordField() const { return _password; }
  QPushButton* codeButton() const { return _sendCode; }
  bool isRequestingCode() const { return _requestingCode; }

 protected:
  void retranslate() override;
  bool validate() override;
  void submitValid() override;
  QString submitText() const override;
  void setFieldsEnabled(bool enabled) override;

 private:
  QCoro::Task<void> _requestCode();
  void _syncCodeButton();

  // True from the start of a code request until its answer is handled; it locks the e-mail field
  // and blocks a second request.
  bool _requestingCode = false;
  // Set by the first code that was sent and not reset afterwards, so the button offers a resend
  // from then on.
  bool _codeSent = false;
  QLabel* _heading;
  QLabel* _line;
  TextField* _referral;
  TextField* _email;
  QPushButton* _sendCode;
  TextField* _code;
  TextField* _password;
  QPushButton* _login;
};

}  // namespace ferrowyn::ui
