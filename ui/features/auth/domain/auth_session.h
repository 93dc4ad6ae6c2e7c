/*
 * Pairs an account with its tokens, so that a login or a restore hands both over as one value.
 */
#pragma once

#include "ui/features/auth/domain/current_user.h"
#include "ui/features/auth/domain/session_tokens.h"

namespace ferrowyn::ui {

struct AuthSession {
  CurrentUser user;
  SessionTokens tokens;

  bool operator==(const AuthSession&) const = default;
};

}  // namespace ferrowyn::ui
