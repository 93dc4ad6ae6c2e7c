/*
 * Holds the account page's rules as free functions without state: what to show for an e-mail and a
 * subscription, and what the inline form accepts. The inline functions return an error text or
 * nullopt when the field passes. Most texts are returned as Chinese translation keys; the expiry
 * line alone has already gone through tr, so it follows the language active at the time of the
 * call.
 */
#include "ui/features/account/presentation/account_rules.h"

#include <QRegularExpression>
#include <cstdint>

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui::account_rules {

bool isSignedIn(const std::optional<QString>& email) {
  return email && !email->trimmed().isEmpty();
}

QString displayName(const QString& email) {
  const QString trimmed = email.trimmed();
  const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
  return at > 0 ? trimmed.left(at) : trimmed;
}

int memberId(const QString& email) {
  uint64_t h = 0;
  for (const QChar unit : email.trimmed().toLower()) {
    // Masking to 31 bits in each round keeps the product far below the 64-bit limit. For "ab" the
    // hash goes from 97 to 97 * 31 + 98 = 3105, and the id is 100003105.
    h = (h * 31 + unit.unicode()) & 0x7fffffffu;
  }
  // The remainder is at most 899999999, so the sum always has nine digits and fits an int.
  return static_cast<int>(h % 900000000u) + 100000000;
}

QString formatExpiration(const QDateTime& expiresAt) {
  return expiresAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

SubscriptionInfo subscriptionInfo(const std::optional<QDateTime>& expiresAt,
                                  const QDateTime& now) {
  if (!expiresAt) {
    return {QStringLiteral("未订阅"), i18n::tr(QStringLiteral("订阅到期时间：暂无")), false};
  }
  const QString line =
      i18n::tr(QStringLiteral("订阅到期时间：{0}"), {formatExpiration(*expiresAt)});
  // An expiry exactly equal to now still counts as active.
  if (*expiresAt < now) return {QStringLiteral("已到期"), line, false};
  return {QStringLiteral("已订阅"), line, true};
}

QString friendlyAuthErrorMessage(const QString& message) {
  const QString lower = message.toLower();
  if (lower.contains(QLatin1String("password")) && lower.contains(QLatin1String("min"))) {
    return QStringLiteral("密码至少 8 位");
  }
  if (lower.contains(QLatin1String("invalid email or password"))) {
    return QStringLiteral("邮箱或密码错误");
  }
  // The original spelling is returned, not the lower-cased copy, so that a later lookup by exact
  // text can still match.
  return message;
}

std::optional<QString> inlineEmail(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@'))) {
    return QStringLiteral("请输入正确邮箱");
  }
  return std::nullopt;
}

std::optional<QString> inlineReferralCode(const QString& text) {
  static const QRegularExpression kPattern(QStringLiteral("^[a-fA-F0-9]{16}$"));
  const QString trimmed = text.trimmed();
  // An empty code passes, since the field is optional; anything else must be exactly 16
  // hexadecimal digits.
  if (!trimmed.isEmpty() && !kPattern.match(trimmed).hasMatch()) {
    return QStringLiteral("请输入 16 位邀请码");
  }
  return std::nullopt;
}

std::optional<QString> inlineCode(const QString& text) {
  // A whole number as an integer parse reads it: an optional sign and decimal digits, or 0x and
  // hexadecimal digits.
  static const QRegularExpression kInteger(
      QStringLiteral("^([+-]?[0-9]+|[+-]?0[xX][0-9a-fA-F]+)$"));
  const QString trimmed = text.trimmed();
  // The length counts the sign or the 0x too: "123456", "+12345" and "0x12ab" pass, while "12345"
  // and "12a456" do not.
  if (trimmed.size() != 6 || !kInteger.match(trimmed).hasMatch()) {
    return QStringLiteral("请输入 6 位验证码");
  }
  return std::nullopt;
}

std::optional<QString> inlinePassword(const QString& text, bool registering) {
  if (text.isEmpty()) return QStringLiteral("请输入密码");
  // The length rule applies to registering only, so a shorter existing password can still sign in.
  // The text is not trimmed, so spaces count.
  if (registering && text.size() < 8) return QStringLiteral("密码至少 8 位");
  return std::nullopt;
}

}  // namespace ferrowyn::ui::account_rules
