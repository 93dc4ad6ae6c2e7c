/*
 * Checks the AuthController against a scripted test server and a real repository, with a stored
 * session as the starting point. Each test drives the controller through its coroutines and then
 * looks at two things: the current state and the list of states it has published. The list matters
 * most where two calls overlap, since a wrong state published for a moment would be gone from the
 * final one. Task order is part of these tests: a call starts work when made, and runTask() waits
 * for its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/tests/auth_test_fixture.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using namespace ferrowyn::ui::testing;

// Signed out means more than the status: no error, user or tokens may be left behind.
void expectSignedOut(const AuthState& state) {
  EXPECT_EQ(state.status, AuthStatus::unauthenticated);
  EXPECT_FALSE(state.error);
  EXPECT_FALSE(state.user);
  EXPECT_FALSE(state.tokens);
}

class AuthControllerTest : public AuthTestBase {
 protected:
  void SetUp() override {
    AuthTestBase::SetUp();
    // A session stored by an earlier run.
    auto seeding = makeRepository();
    // Stored through a separate repository before the controller exists, so the controller can
    // find the session only in shared storage.
    seeded = storeDemoSession(*seeding);
    controller = std::make_unique<AuthController>(makeRepository());
    // Copies the state at each change signal. Connected before any call is made, so seen holds
    // every state published during the test.
    QObject::connect(controller.get(), &AuthController::changed,
                     [this] { seen.push_back(controller->state()); });
  }

  AuthSession seeded;
  std::unique_ptr<AuthController> controller;
  std::vector<AuthState> seen;
};

TEST_F(AuthControllerTest, BootstrapIsBusyAtOnceThenSignedIn) {
  EXPECT_EQ(controller->state().status, AuthStatus::unauthenticated);
  EXPECT_FALSE(controller->isBootstrapping());
  auto running = controller->bootstrap();
  // Checked before runTask(): bootstrap() must already have published the busy state by the time
  // it returns its task.
  EXPECT_EQ(controller->state().status, AuthStatus::authenticating);
  EXPECT_TRUE(controller->isBootstrapping());
  runTask(std::move(running));
  EXPECT_EQ(controller->state().status, AuthStatus::authenticated);
  EXPECT_EQ(controller->state().user, seeded.user);
  EXPECT_EQ(controller->state().tokens, seeded.tokens);
  EXPECT_FALSE(controller->isBootstrapping());
  // Exactly two changes: authenticating, then authenticated.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AuthControllerTest, AStaleRestoreOvertakenBySignInNeverPublishesItsUser) {
  // The 500 ms delay holds the restore's answer back so that the sign-in can overtake it.
  server.script({.method = "GET",
                 .path = kMe,
                 .body = R"({"data":{"id":"stale-user","email":"stale@ferrowyn.test"}})",
                 .delay_ms = 500});
  auto restore = controller->bootstrap();
  auto signIn = controller->login(kDemoEmail, kDemoPassword);
  EXPECT_FALSE(controller->isBootstrapping()) << "a sign-in ends the start-up restore's hold";
  runTask(std::move(restore));
  runTask(std::move(signIn));
  EXPECT_EQ(server.countOf("GET", kMe), 1) << "the restore really ran";
  // Looks through the whole history, because a stale user shown briefly and then replaced would
  // not be seen in the final state.
  for (const AuthState& state : seen) {
    EXPECT_FALSE(state.user && state.user->id == QStringLiteral("stale-user"));
  }
  EXPECT_EQ(controller->state().status, AuthStatus::authenticated);
  EXPECT_EQ(controller->state().user->id, seeded.user.id);
  EXPECT_FALSE(controller->isBootstrapping());
}

TEST_F(AuthControllerTest, ATimedOutRestoreKeepsTheSplashWithTheMessage) {
  // A valid answer, but only after the deadline.
  server.script({.method = "GET",
                 .path = kMe,
                 .body = R"({"id":"u-1001","email":"demo@ferrowyn.test"})",
                 .delay_ms = 3000});
  auto running = controller->bootstrap();
  // The clock may jump only once the request has reached the server; otherwise the time-out would
  // not hit a waiting request.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kMe) == 1; }));
  clock.advance(15s);
  // The server answers after 3 s of real time while this waits at most 2 s, so a task that is
  // ready here was ended by the 15 s jump of the test clock and not by the answer.
  ASSERT_TRUE(pumpUntil([&] { return running.isReady(); }, 2s)) << "still waiting for the server";
  runTask(std::move(running));
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  ASSERT_TRUE(controller->state().error);
  EXPECT_EQ(controller->state().error->message(),
            QStringLiteral("Failed to reach the account service."));
  EXPECT_FALSE(controller->state().user);
  // The start-up phase outlasts the failure, and only the successful retry below ends it.
  EXPECT_TRUE(controller->isBootstrapping());

  // The splash page's retry.
  runTask(controller->bootstrap());
  EXPECT_EQ(controller->state().status, AuthStatus::authenticated);
  EXPECT_FALSE(controller->isBootstrapping());
}

TEST_F(AuthControllerTest, SignOutNeedsTheServer) {
  runTask(controller->bootstrap());
  // The 500 answers a single request, so the second sign-out below gets the server's normal
  // answer.
  server.script({.method = "POST", .path = kLogout, .status = 500, .body = "{}"});
  EXPECT_THROW(runTask(controller->signOut()), AppException);
  EXPECT_TRUE(controller->state().isAuthenticated());
  EXPECT_TRUE(hasStoredSession());

  runTask(controller->signOut());
  EXPECT_EQ(controller->state().status, AuthStatus::unauthenticated);
  EXPECT_FALSE(hasStoredSession());
}

TEST_F(AuthControllerTest, AFailedRefreshKeepsTheUserSignedIn) {
  runTask(controller->bootstrap());
  server.stop();
  EXPECT_FALSE(runTask(controller->refreshSession()));
  // An error status does not mean signed out: the user is kept and isAuthenticated() stays true.
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  EXPECT_EQ(controller->state().user, seeded.user);
  EXPECT_TRUE(controller->state().isAuthenticated());
  EXPECT_THROW(runTask(controller->signOut()), std::exception);
  EXPECT_TRUE(controller->state().isAuthenticated());
}

TEST_F(AuthControllerTest, ARefreshThatFindsNoSessionSignsOut) {
  runTask(controller->bootstrap());
  const size_t before = seen.size();
  // Unlike an unreachable server, a 403 ends the session: user, tokens and stored copy all go, in
  // a single published change.
  server.script({.method = "GET", .path = kMe, .status = 403, .body = "{}"});
  EXPECT_FALSE(runTask(controller->refreshSession()));
  ASSERT_EQ(seen.size(), before + 1);
  expectSignedOut(controller->state());
  EXPECT_FALSE(hasStoredSession());
}

TEST_F(AuthControllerTest, ClearingAnErrorThatHeldTheUserSignsOut) {
  runTask(controller->bootstrap());
  server.stop();
  EXPECT_FALSE(runTask(controller->refreshSession()));
  ASSERT_EQ(controller->state().status, AuthStatus::error);
  // Makes sure there is a user and a token pair to lose; without them the check after clearError()
  // would prove nothing.
  ASSERT_TRUE(controller->state().user && controller->state().tokens);
  const size_t before = seen.size();
  controller->clearError();
  ASSERT_EQ(seen.size(), before + 1);
  expectSignedOut(controller->state());
}

TEST_F(AuthControllerTest, ARefreshOvertakenBySignOutChangesNothing) {
  runTask(controller->bootstrap());
  const size_t before = seen.size();
  // The refresh would fall back to the cached user and publish it, had the sign-out not overtaken
  // it.
  server.script({.method = "GET", .path = kMe, .status = 500, .body = "{}", .delay_ms = 300});
  // Started first and held for 300 ms by the script, so the sign-out begins while the refresh is
  // still waiting.
  auto refresh = controller->refreshSession();
  auto signOut = controller->signOut();
  EXPECT_FALSE(runTask(std::move(refresh)));
  runTask(std::move(signOut));
  // One new state only, the sign-out's own; the late refresh returns false and publishes nothing.
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen.back().status, AuthStatus::unauthenticated);
}

TEST_F(AuthControllerTest, SubscriptionSnapshotsAndErrorClearing) {
  controller->applySubscriptionSnapshot(QDateTime::currentDateTimeUtc(),
                                        QStringLiteral("plan-week"));
  EXPECT_TRUE(seen.empty()) << "nothing happens while signed out";

  runTask(controller->bootstrap());
  // The plan must be there first, or finding it empty after the snapshot would prove nothing.
  ASSERT_TRUE(controller->state().user->planId);
  // Empty values overwrite: nullopt removes the plan and expiry and does not mean "leave as is".
  controller->applySubscriptionSnapshot(std::nullopt, std::nullopt);
  EXPECT_EQ(controller->state().status, AuthStatus::authenticated);
  EXPECT_EQ(controller->state().user->planId, std::nullopt);
  EXPECT_EQ(controller->state().user->expiresAt, std::nullopt);

  // A failed code request replaces the state with its error; a successful one clears it.
  EXPECT_FALSE(runTask(controller->requestRegistrationCode(QStringLiteral("not an email"))));
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  EXPECT_EQ(controller->state().error->message(), QStringLiteral("invalid email"));
  EXPECT_TRUE(runTask(controller->requestRegistrationCode(QStringLiteral("new@ferrowyn.test"))));
  EXPECT_EQ(controller->state().status, AuthStatus::unauthenticated);

  const size_t before = seen.size();
  controller->clearError();
  EXPECT_EQ(seen.size(), before) << "no error, no notice";
}

}  // namespace
}  // namespace ferrowyn::ui
