#pragma once

#include <optional>

#include "ui/core/errors/app_exception.h"
#include "ui/features/auth/domain/current_user.h"
#include "ui/features/auth/domain/session_tokens.h"

namespace ferrowyn::ui {

// In this order; pages compare positions.
enum class AuthStatus { unauthenticated, authenticating, authenticated, error };

struct AuthState {
  std::optional<AppException> error;
  AuthStatus status = AuthStatus::unauthenticated;
  std::optional<CurrentUser> user;
  std::optional<SessionTokens> tokens;

  static AuthState signedOut() { return {}; }
  static AuthState busy() {
    return AuthState{std::nullopt, AuthStatus::authenticating, std::nullopt, std::nullopt};
  }

  // Signed in: authenticated, or an error that still holds the user and tokens (a failed
  // refresh keeps the session). Every signed-in feature asks this, not the status alone.
  bool isAuthenticated() const;
};

}  // namespace ferrowyn::ui
