#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ferrowyn::ui::account_rules {

// Signed in, for the account page: an e-mail whose trimmed text is not empty.
bool isSignedIn(const std::optional<QString>& email);
// The text before the first "@" of the trimmed e-mail, or the whole trimmed e-mail when the
// "@" is missing or first.
QString displayName(const QString& email);
// Nine digits from a 31-bit hash of the trimmed, lower-cased e-mail: 100000000..999999999.
int memberId(const QString& email);

struct SubscriptionInfo {
  QString statusLabel;  // translation key
  QString expiryLine;   // already filled in
  bool active = false;
};
SubscriptionInfo subscriptionInfo(const std::optional<QDateTime>& expiresAt,
                                  const QDateTime& now);
// Local time, "2025-03-07 09:05:00".
QString formatExpiration(const QDateTime& expiresAt);

// The error line of the inline form: two known server texts in friendlier words, else the
// message itself (to be shown through tr).
QString friendlyAuthErrorMessage(const QString& message);

// The inline form's rules; none when the field passes.
std::optional<QString> inlineEmail(const QString& text);
std::optional<QString> inlineReferralCode(const QString& text);
std::optional<QString> inlineCode(const QString& text);
std::optional<QString> inlinePassword(const QString& text, bool registering);

}  // namespace ferrowyn::ui::account_rules
