/*
 * Pure checks on the text of the auth forms, and the choice of the splash page's status line.
 * Emails and codes are trimmed before they are checked, while passwords are taken as typed, so
 * spaces in them count.
 */
#include "ui/features/auth/presentation/auth_form_rules.h"

#include <QRegularExpression>

namespace ferrowyn::ui::auth_form_rules {

std::optional<QString> email(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("请输入邮箱。");
  if (!trimmed.contains(QLatin1Char('@'))) return QStringLiteral("请输入有效邮箱。");
  return std::nullopt;
}

std::optional<QString> loginPassword(const QString& text) {
  // The minimum length is not applied at login, only when a password is chosen.
  if (text.isEmpty()) return QStringLiteral("请输入密码。");
  return std::nullopt;
}

std::optional<QString> registrationPassword(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("请输入密码。");
  if (text.size() < 8) return QStringLiteral("密码至少需要 8 个字符。");
  return std::nullopt;
}

std::optional<QString> registrationCode(const QString& text) {
  // Only the length after trimming is checked, not that the characters are digits: " 123456 "
  // passes and "12345" fails.
  if (text.trimmed().size() != 6) return QStringLiteral("请输入 6 位邮箱验证码。");
  return std::nullopt;
}

std::optional<QString> referralCode(const QString& text) {
  // Static, so the pattern is compiled once, on the first call.
  static const QRegularExpression kPattern(QStringLiteral("^[a-fA-F0-9]{16}$"));
  const QString trimmed = text.trimmed();
  // The code is optional: empty or blank text passes, and other text must be exactly 16
  // hexadecimal digits.
  if (!trimmed.isEmpty() && !kPattern.match(trimmed).hasMatch()) {
    return QStringLiteral("请输入 16 位邀请码");
  }
  return std::nullopt;
}

std::optional<QString> resetCodeRequest(const QString& email) {
  const QString trimmed = email.trimmed();
  // Both cases share one text here, whereas email() words an empty address differently.
  if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@'))) {
    return QStringLiteral("请输入有效邮箱。");
  }
  return std::nullopt;
}

std::optional<QString> resetPassword(const QString& code, const QString& newPassword,
                                     const QString& confirmation) {
  std::optional<QString> message;
  if (code.trimmed().isEmpty() || newPassword.size() < 8) {
    message = QStringLiteral("请输入重置码和至少 8 位的新密码。");
  }
  // Checked even after a failure above, whose text it replaces: an empty code with "abc" and "abd"
  // reports the mismatch, not the missing code.
  if (newPassword != confirmation) message = QStringLiteral("两次输入的密码不一致。");
  return message;
}

QString splashStatus(const AuthState& state) {
  switch (state.status) {
    case AuthStatus::unauthenticated:
      return QStringLiteral("正在准备登录…");
    case AuthStatus::authenticating:
      return QStringLiteral("正在恢复登录状态…");
    case AuthStatus::authenticated:
      return QStringLiteral("正在准备连接…");
    case AuthStatus::error:
      // Leaves the switch for the return below, which prefers the error's own message and falls
      // back to a general text when the state holds none.
      break;
  }
  return state.error ? state.error->message() : QStringLiteral("暂时无法恢复登录，请重试。");
}

}  // namespace ferrowyn::ui::auth_form_rules
