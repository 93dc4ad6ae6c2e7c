#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace ferrowyn::ui {

class AppLanguage;
class PasswordResetRepository;
class TextField;

// The two-step password reset: send a reset code to the e-mail, then set the new password with
// it. The page owns its repository for as long as it is open; onDone closes it after success.
class PasswordResetScreen : public QWidget {
  Q_OBJECT

 public:
  PasswordResetScreen(std::unique_ptr<PasswordResetRepository> repository,
                      std::function<void()> onDone, std::function<void()> onBack,
                      AppLanguage& language, QWidget* parent = nullptr);
  ~PasswordResetScreen() override;

  TextField* emailField() const { return _email; }
  TextField* codeField() const { return _code; }
  TextField* passwordField() const { return _password; }
  TextField* confirmationField() const { return _confirmation; }
  QPushButton* sendCodeButton() const { return _sendCode; }
  QPushButton* resetButton() const { return _reset; }
  QLabel* messageLine() const { return _messageLine; }
  bool isBusy() const { return _busy; }

 private:
  QCoro::Task<void> _submit(bool sendingCode);
  void _giveBackFocus(QWidget* to);
  void _retranslate();
  void _sync();

  std::unique_ptr<PasswordResetRepository> _repository;
  std::function<void()> _onDone;
  bool _busy = false;
  std::optional<QString> _message;  // a translation key or a server message
  AppLanguage& _language;
  TextField* _email;
  QPushButton* _sendCode;
  TextField* _code;
  TextField* _password;
  TextField* _confirmation;
  QLabel* _messageLine;
  QPushButton* _reset;
  class AppScaffold* _scaffold;
  QScrollArea* _scroll;
};

}  // namespace ferrowyn::ui
