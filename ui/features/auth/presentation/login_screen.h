/*
 * Declares the sign-in form as a set of overrides that fill in AuthFormPage's steps: texts,
 * checking, sending and enabling.
 */
#pragma once

#include <functional>

#include "ui/features/auth/presentation/auth_form_page.h"

class QLabel;

namespace ferrowyn::ui {

class TextField;

// The sign-in page.
class LoginScreen : public AuthFormPage {
  Q_OBJECT

 public:
  LoginScreen(AuthController& auth, std::function<void()> onOpenRegister,
              std::function<void()> onForgotPassword, AppLanguage& language, Ticker* ticker,
              QWidget* parent = nullptr);

  // The page keeps ownership of the fields; callers get plain pointers that are valid only while
  // it lives.
  TextField* emailField() const { return _email; }
  TextField* passwordField() const { return _password; }

 protected:
  void retranslate() override;
  bool validate() override;
  void submitValid() override;
  QString submitText() const override;
  void setFieldsEnabled(bool enabled) override;

 private:
  QLabel* _heading;
  QLabel* _line;
  TextField* _email;
  TextField* _password;
  QPushButton* _forgot;
  QPushButton* _register;
};

}  // namespace ferrowyn::ui
