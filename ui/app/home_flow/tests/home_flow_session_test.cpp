// Sign-out, the change of user and the account page's inline sign-in in the home flow.
#include <gtest/gtest.h>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/features/auth/presentation/password_reset_screen.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::pumpUntil;
using testing::RunnerAnswer;

const std::string kLogout = "/api/v1/auth/logout";
const QString kSignOutFailed = QStringLiteral("退出未完成，请检查网络后重试。");

class HomeFlowSessionTest : public testing::HomeFlowTest {};

// Each row sets the tunnel state the runner reports, and so decides whether sign-out has to take
// the tunnel down first. Idle and error go straight to the logout request; connected and
// connecting must send one disconnect and wait for its answer.
TEST_F(HomeFlowSessionTest, SignOutDisconnectsFirstUnlessTheRunnerIsIdleOrFailed) {
  struct Case {
    const char* runnerState;
    bool disconnects;
  };
  const Case cases[] = {{vpn_channel::kStateIdle, false},
                        {vpn_channel::kStateError, false},
                        {vpn_channel::kStateConnected, true},
                        {vpn_channel::kStateConnecting, true}};
  for (const Case& c : cases) {
    // A fresh fixture for each row makes the request counts start from zero, so the exact counts
    // checked below belong to that row alone.
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.runner.reportState(c.runnerState);
    // Holding the answer freezes sign-out between the disconnect request and its completion, which
    // lets the test look at that moment. It is set before sign-out starts, since otherwise the
    // disconnect could finish before the checks run.
    fixture.runner.setDefault(testing::method::kDisconnectTunnel, RunnerAnswer::hold());
    AuthenticatedHomeFlow& f = fixture.open();
    fixture.openAccountPage();
    fixture.signOutFromAccountPage();
    if (c.disconnects) {
      ASSERT_TRUE(pumpUntil([&] {
        return fixture.runner.heldCount(testing::method::kDisconnectTunnel) == 1;
      })) << c.runnerState;
      // Nothing is signed out while the tunnel is still going down.
      EXPECT_EQ(fixture.server.countOf("POST", kLogout), 0) << c.runnerState;
      EXPECT_TRUE(f.state().isSigningOut);
      fixture.runner.release(testing::method::kDisconnectTunnel);
    }
    // For the idle and error rows this is reached with no release: had the flow sent a disconnect
    // there, its held answer would never come.
    ASSERT_TRUE(pumpUntil([&] { return !fixture.auth.state().isAuthenticated(); }))
        << c.runnerState;
    EXPECT_EQ(fixture.server.countOf("POST", kLogout), 1) << c.runnerState;
    EXPECT_EQ(fixture.runner.count(testing::method::kDisconnectTunnel), c.disconnects ? 1 : 0)
        << c.runnerState;
    // The end of the session and the end of the sign-out action are separate changes of state, so
    // each gets its own wait.
    ASSERT_TRUE(pumpUntil([&] { return !f.state().isSigningOut; }));
    // Holds for all four rows, including the one whose runner reported an error: after a finished
    // sign-out the flow shows no leftover tunnel state.
    EXPECT_EQ(f.state().nativeTunnelState, TunnelState::idle);
    EXPECT_FALSE(fixture.shownMessage(kSignOutFailed));
  }
}

TEST_F(HomeFlowSessionTest, AFailedSignOutKeepsTheSessionAndTheControllerWithoutReconnect) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  connectThroughOrb();
  VpnController* controller = f.controller();
  // Checked first so that the false at the end proves the sign-out attempt switched reconnecting
  // off.
  ASSERT_TRUE(controller->autoReconnect());

  // The refusal comes from the logout request, the last step, so by then the disconnect has
  // already gone through.
  server.script({.method = "POST", .path = kLogout, .status = 500, .body = R"({"message":"down"})"});
  openAccountPage();
  signOutFromAccountPage();
  ASSERT_TRUE(pumpUntil([&] { return shownMessage(kSignOutFailed); }));
  ASSERT_TRUE(pumpUntil([&] { return !f.state().isSigningOut; }));
  EXPECT_TRUE(auth.state().isAuthenticated());
  // Comparing with the pointer taken before sign-out shows that the controller was neither dropped
  // nor replaced by the failure.
  EXPECT_EQ(f.controller(), controller);
  EXPECT_FALSE(controller->autoReconnect());
  // The runner was asked to disconnect before the server refused.
  EXPECT_EQ(runner.count(testing::method::kDisconnectTunnel), 1);
}

// Sign-out talks to the runner in two steps, first asking for the tunnel state and then
// disconnecting if needed, and each row breaks one of them. An idle runner is enough for the
// first, as the query itself fails; the second needs a connected one, or no disconnect would be
// sent.
TEST_F(HomeFlowSessionTest, ASignOutTheRunnerFailsKeepsTheSessionAndSendsNoLogout) {
  struct Case {
    const char* method;
    const char* runnerState;
  };
  const Case cases[] = {{testing::method::kGetTunnelState, vpn_channel::kStateIdle},
                        {testing::method::kDisconnectTunnel, vpn_channel::kStateConnected}};
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.runner.reportState(c.runnerState);
    AuthenticatedHomeFlow& f = fixture.open();
    fixture.openAccountPage();
    // Queued only once the account page is open, so the failure meets the call made by sign-out
    // and not one made while the flow was opening.
    fixture.runner.queue(c.method, RunnerAnswer::fail("engine_gone", "no engine"));
    fixture.signOutFromAccountPage();
    ASSERT_TRUE(pumpUntil([&] { return fixture.shownMessage(kSignOutFailed); })) << c.method;
    ASSERT_TRUE(pumpUntil([&] { return !f.state().isSigningOut; })) << c.method;
    EXPECT_EQ(fixture.server.countOf("POST", kLogout), 0) << c.method;
    EXPECT_TRUE(fixture.auth.state().isAuthenticated()) << c.method;
    EXPECT_EQ(fixture.account(), f.page()) << c.method;
  }
}

// Sign-out pressed during the countdown is marked as running at once, but its work starts only
// when the quick connect has ended. The quick connect then stops short of issuing a config, so no
// tunnel comes up behind the sign-out.
TEST_F(HomeFlowSessionTest, SignOutDuringTheCountdownWaitsAndNoControllerIsMade) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  // The menu button of the home page is still there during the countdown.
  QTest::mouseClick(home()->topBar()->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return account() != nullptr; }));
  signOutFromAccountPage();
  ASSERT_TRUE(pumpUntil([&] { return f.state().isSigningOut; }));
  // Opening the flow and tapping the orb may already have asked for the state, so the check
  // compares with this count and not with zero.
  const int statesBefore = runner.count(testing::method::kGetTunnelState);
  drainEvents();
  // It waits for the quick connect before it asks the runner.
  EXPECT_EQ(runner.count(testing::method::kGetTunnelState), statesBefore);
  EXPECT_EQ(server.countOf("POST", kLogout), 0);

  // One second at a time takes the countdown from 3 through 2 and 1 to its end, and draining in
  // between lets the flow handle each tick before the next.
  for (int i = 0; i < 3; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  ASSERT_TRUE(pumpUntil([&] { return !auth.state().isAuthenticated(); }));
  EXPECT_GT(runner.count(testing::method::kGetTunnelState), statesBefore);
  EXPECT_EQ(f.controller(), nullptr);
  EXPECT_EQ(server.countOf("POST", "/api/v1/config/issue"), 0);
  EXPECT_EQ(runner.count(testing::method::kConnectReality), 0);
  // A quick connect given up because of sign-out is not reported to the user as a failed
  // connection.
  EXPECT_TRUE(messages.filter(QStringLiteral("连接失败")).isEmpty());
}

TEST_F(HomeFlowSessionTest, PagesOpenedForTheOldUserGoAfterTheChange) {
  // Signed out: the account page shows the inline form with its password-reset link.
  AuthenticatedHomeFlow& f = open();
  openAccountPage();
  ASSERT_NE(button(QStringLiteral("忘记密码")), nullptr);
  QTest::mouseClick(button(QStringLiteral("忘记密码")), Qt::LeftButton);
  // Depth 2 is the flow at the root with the password-reset page above it.
  ASSERT_TRUE(pumpUntil([&] { return navigator.depth() == 2; }));
  EXPECT_NE(qobject_cast<PasswordResetScreen*>(navigator.topPage()), nullptr);

  int depthDuringNotice = 0;
  // The lambda runs inside the signal, so it sees the stack before any removal left to a later
  // turn of the event loop. It keeps the largest depth over all notices; the 2 expected below
  // means the reset page was still on the stack during a notice.
  QObject::connect(&auth, &AuthController::changed, &navigator,
                   [&] { depthDuringNotice = std::max(depthDuringNotice, navigator.depth()); });
  // Read before signing in, because the test expects the whole sign-in to raise it by exactly one.
  const int generation = f.state().sessionGeneration;
  signIn();
  EXPECT_EQ(depthDuringNotice, 2);
  ASSERT_TRUE(pumpUntil([&] { return navigator.depth() == 1; }));
  EXPECT_EQ(navigator.rootPage(), &f);
  EXPECT_EQ(f.state().sessionGeneration, generation + 1);
  EXPECT_EQ(f.state().userId, auth.state().user->id);
}

TEST_F(HomeFlowSessionTest, TheInlineFormSignsInAndGoesHome) {
  AuthenticatedHomeFlow& f = open();
  openAccountPage();
  field(QStringLiteral("邮箱"))->setText(testing::kDemoEmail);
  field(QStringLiteral("密码"))->setText(testing::kDemoPassword);
  QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
  // Waits for the step and not just for the session, since the move to the home page is what
  // follows a successful sign-in here.
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countries; }));
  EXPECT_TRUE(auth.state().isAuthenticated());
  EXPECT_NE(home(), nullptr);
}

// Unlike the plain sign-in above, registering leaves the user on the account page, which switches
// to its signed-in view in place.
TEST_F(HomeFlowSessionTest, TheInlineFormRegistersWithItsCodeAndStaysOnTheAccountPage) {
  AuthenticatedHomeFlow& f = open();
  openAccountPage();
  QTest::mouseClick(button(QStringLiteral("注册新账号")), Qt::LeftButton);
  field(QStringLiteral("邮箱"))->setText(QStringLiteral("new-user@ferrowyn.test"));
  QTest::mouseClick(button(QStringLiteral("发送验证码")), Qt::LeftButton);
  // The notice shows that the request for a code has been answered before the form is filled in
  // and submitted.
  ASSERT_TRUE(pumpUntil([&] { return shownMessage(QStringLiteral("验证码已发送，请查收邮箱。")); }));
  field(QStringLiteral("邮箱验证码"))->setText(QStringLiteral("246810"));
  field(QStringLiteral("密码"))->setText(QStringLiteral("LongEnough1"));
  QTest::mouseClick(button(QStringLiteral("注册")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return auth.state().isAuthenticated(); }))
      << (auth.state().error ? auth.state().error->toString().toStdString() : "");
  EXPECT_EQ(auth.state().user->email, QStringLiteral("new-user@ferrowyn.test"));
  // Gives a pending move to another page the chance to happen, so that the step check below cannot
  // pass merely by running too early.
  drainEvents();
  EXPECT_EQ(f.state().step, HomeFlowStep::account);
  EXPECT_TRUE(account()->isSignedIn());
}

}  // namespace
}  // namespace ferrowyn::ui
