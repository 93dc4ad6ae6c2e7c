#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ferrowyn::ui {

class AppLanguage;
class InkTopBar;
class LanguageSelector;
class LoginHeader;
class MemberHeader;
class Ticker;
class UpdateVersionPanel;

// What the account page reports; the home flow binds each to its own handlers.
struct AccountScreenActions {
  std::function<void()> onLogout;
  std::function<QCoro::Task<void>(QString email, QString password)> onLogin;
  std::function<QCoro::Task<void>(QString email, QString password, QString verificationCode,
                                  QString referralCode)>
      onRegister;
  // Answers whether the code was sent.
  std::function<QCoro::Task<bool>(QString email)> onRequestRegistrationCode;
  std::function<void()> onForgotPassword;
  std::function<void()> onChangeRegion;
  std::function<void()> onRedeem;
  std::function<void()> onRenew;
  std::function<void()> onBack;
  std::function<void()> onDevices;
  std::function<void()> onReferrals;
};

// The "个人中心" page: the member header, menu and renew button when signed in, else the inline
// sign-in and registration form in place of the header. It keeps no session state; the home
// flow passes the changing values through the setters.
class AccountScreen : public QWidget {
  Q_OBJECT

 public:
  enum class MenuRow { changeRegion, redeem, referrals, devices, logout };

  AccountScreen(AccountScreenActions actions, AppLanguage& language, Ticker* ticker,
                QWidget* parent = nullptr);
  ~AccountScreen() override;

  void setAccount(const std::optional<QString>& email, const std::optional<QDateTime>& expiresAt);
  void setAuthenticating(bool authenticating);
  void setErrorMessage(const std::optional<QString>& message);

  bool isSignedIn() const;
  QWidget* memberHeader() const;
  // The inline form; null while signed in.
  QWidget* loginHeader() const;
  QAbstractButton* menuButton(MenuRow row) const;
  QPushButton* renewButton() const { return _renew; }
  UpdateVersionPanel* versionPanel() const { return _versionPanel; }

 private:
  QCoro::Task<void> _confirmLogout();
  void _sync();
  void _retranslate();

  AccountScreenActions _actions;
  AppLanguage& _language;
  Ticker* _ticker;
  std::optional<QString> _email;
  std::optional<QDateTime> _expiresAt;
  bool _authenticating = false;
  std::optional<QString> _errorMessage;

  InkTopBar* _topBar;
  QVBoxLayout* _headerSlot;
  MemberHeader* _member;
  LoginHeader* _login = nullptr;
  std::vector<QAbstractButton*> _menu;
  std::vector<QWidget*> _dividers;
  LanguageSelector* _languageSelector;
  QWidget* _renewRow;
  QPushButton* _renew;
  UpdateVersionPanel* _versionPanel;
};

}  // namespace ferrowyn::ui
