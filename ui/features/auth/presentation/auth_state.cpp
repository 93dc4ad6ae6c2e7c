/*
 * Decides from the status and the held session whether a state counts as signed in.
 */
#include "ui/features/auth/presentation/auth_state.h"

namespace ferrowyn::ui {

bool AuthState::isAuthenticated() const {
  // An error with only a user or only tokens does not count.
  return status == AuthStatus::authenticated ||
         (status == AuthStatus::error && user.has_value() && tokens.has_value());
}

}  // namespace ferrowyn::ui
