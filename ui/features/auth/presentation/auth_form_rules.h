#pragma once

#include <QString>
#include <optional>

#include "ui/features/auth/presentation/auth_state.h"

namespace ferrowyn::ui::auth_form_rules {

// Each rule gives the text of its first failing check (a translation key), or none.
std::optional<QString> email(const QString& text);
std::optional<QString> loginPassword(const QString& text);
std::optional<QString> registrationPassword(const QString& text);
std::optional<QString> registrationCode(const QString& text);
std::optional<QString> referralCode(const QString& text);

// The password-reset page's checks for each of its two steps; a later check's text wins.
std::optional<QString> resetCodeRequest(const QString& email);
std::optional<QString> resetPassword(const QString& code, const QString& newPassword,
                                     const QString& confirmation);

// The splash page's status line.
QString splashStatus(const AuthState& state);

}  // namespace ferrowyn::ui::auth_form_rules
