/*
 * Pins down when an auth state counts as signed in: an authenticated state does, and so does an
 * error state that still carries both user and tokens, while an error state that lacks the tokens
 * does not.
 */
#include "ui/features/auth/presentation/auth_state.h"

#include <gtest/gtest.h>

namespace ferrowyn::ui {
namespace {

TEST(AuthState, SignedInMeansAuthenticatedOrAnErrorThatKeptTheSession) {
  const CurrentUser user{QStringLiteral("u"), QStringLiteral("e"), std::nullopt, std::nullopt,
                         std::nullopt};
  const SessionTokens tokens{QStringLiteral("a"), QStringLiteral("r"),
                             QDateTime::currentDateTimeUtc()};
  const AppException error(AppExceptionType::network, QStringLiteral("x"));
  EXPECT_FALSE(AuthState::signedOut().isAuthenticated());
  EXPECT_FALSE(AuthState::busy().isAuthenticated());
  EXPECT_TRUE((AuthState{std::nullopt, AuthStatus::authenticated, user, tokens}.isAuthenticated()));
  EXPECT_TRUE((AuthState{error, AuthStatus::error, user, tokens}.isAuthenticated()));
  EXPECT_FALSE((AuthState{error, AuthStatus::error, user, std::nullopt}.isAuthenticated()));
  EXPECT_FALSE((AuthState{error, AuthStatus::error, std::nullopt, std::nullopt}.isAuthenticated()));
  // The statuses are compared by their order, so moving an enumerator fails here: unauthenticated,
  // authenticating, authenticated and error must keep rising in that sequence.
  EXPECT_LT(AuthStatus::unauthenticated, AuthStatus::authenticating);
  EXPECT_LT(AuthStatus::authenticating, AuthStatus::authenticated);
  EXPECT_LT(AuthStatus::authenticated, AuthStatus::error);
}

}  // namespace
}  // namespace ferrowyn::ui
