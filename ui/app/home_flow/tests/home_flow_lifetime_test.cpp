// The flow leaves (its route replaced) while its work still waits: nothing resumes into it, and
// leaving never disconnects the tunnel by itself.
#include <gtest/gtest.h>

#include "ui/app/home_flow/tests/home_flow_fixture.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::pumpUntil;
using testing::RunnerAnswer;

// Closes the flow at chosen moments of a connect or a sign-out and checks what the runner and the
// server were asked for afterwards. A held runner answer or a delayed server answer keeps the work
// pending while close() removes the flow. The controller may outlive the flow until its running
// operation has ended, so the tests watch both through QPointer. Replies to calls made from the
// runner's side show whether a flow is still listening.
class HomeFlowLifetimeTest : public testing::HomeFlowTest {};

// Closes at 3 and then lets four seconds pass, one more than the countdown needs. A countdown that
// survived the flow would by then have asked for a profile and connected.
TEST_F(HomeFlowLifetimeTest, LeavingDuringTheCountdownMakesNoController) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  close();
  for (int i = 0; i < 4; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  EXPECT_EQ(server.countOf("POST", "/api/v1/config/issue"), 0);
  EXPECT_EQ(runner.count(testing::method::kConnectReality), 0);
  EXPECT_EQ(runner.count(testing::method::kDisconnectTunnel), 0);
}

// Each case builds its own fixture, so the counts start from zero. The connect that is still held
// is cleaned up with one disconnect; a connect still waiting for its profile has nothing to undo.
TEST_F(HomeFlowLifetimeTest, LeavingDisconnectsOnlyATunnelItsRunningConnectAskedFor) {
  enum class Leave { waitingForTheProfile, whileTheRunnerConnects, whenConnected };
  struct Case {
    const char* name;
    Leave leave;
    int connects;
    int disconnects;
  };
  const Case cases[] = {
      {"waiting for the profile", Leave::waitingForTheProfile, 0, 0},
      {"while the runner connects", Leave::whileTheRunnerConnects, 1, 1},
      // Leaving never ends an established tunnel by itself.
      {"when connected", Leave::whenConnected, 1, 0},
  };
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    if (c.leave == Leave::waitingForTheProfile) {
      // Its answer comes after the flow has gone and is dropped.
      fixture.server.script({.method = "POST", .path = "/api/v1/config/issue", .status = 500,
                             .body = R"({"message":"late"})", .delay_ms = 300});
    }
    // Holding the answer keeps the connect pending until release() below, so the flow is sure to
    // leave in the middle of it.
    if (c.leave == Leave::whileTheRunnerConnects) {
      fixture.runner.setDefault(testing::method::kConnectReality, RunnerAnswer::hold());
    }
    AuthenticatedHomeFlow& f = fixture.open();
    fixture.tapOrb();
    fixture.runCountdown();
    switch (c.leave) {
      case Leave::waitingForTheProfile:
        ASSERT_TRUE(pumpUntil(
            [&] { return fixture.server.countOf("POST", "/api/v1/config/issue") == 1; }));
        break;
      case Leave::whileTheRunnerConnects:
        ASSERT_TRUE(pumpUntil(
            [&] { return fixture.runner.heldCount(testing::method::kConnectReality) == 1; }));
        break;
      case Leave::whenConnected:
        ASSERT_TRUE(fixture.waitForQuickConnectEnd());
        ASSERT_EQ(f.homeTunnelState(), TunnelState::connected);
        break;
    }
    // Taken while the flow still exists, because f must not be used after close(). The check for
    // null makes sure that the later wait for isNull() sees a real controller go.
    const QPointer<VpnController> controller(f.controller());
    ASSERT_NE(controller, nullptr) << c.name;
    fixture.close();
    fixture.runner.release(testing::method::kConnectReality);
    // The controller goes once its operation has ended.
    ASSERT_TRUE(pumpUntil([&] { return controller.isNull(); })) << c.name;
    // Ticks give a leftover timer or reconnect the chance to show itself before the calls are
    // counted.
    for (int i = 0; i < 3; ++i) fixture.tick();
    EXPECT_EQ(fixture.runner.count(testing::method::kConnectReality), c.connects) << c.name;
    EXPECT_EQ(fixture.runner.count(testing::method::kDisconnectTunnel), c.disconnects) << c.name;
    // The runner's calls have nobody to answer them now.
    const auto reply = fixture.runner.call(testing::method::kTrayConnect);
    // The reply starts as none and is filled in while events are pumped, so it has to be polled
    // before it is compared.
    ASSERT_TRUE(pumpUntil([&] { return *reply != testing::FakeRunner::Reply::none; }));
    EXPECT_EQ(*reply, testing::FakeRunner::Reply::notImplemented) << c.name;
  }
}

// The old controller finishes its clean-up after a new flow has taken over the runner's calls. Its
// going must not take away the new flow's handler.
TEST_F(HomeFlowLifetimeTest, AFlowOpenedWhileTheOldConnectCleansUpKeepsTheRunnersCalls) {
  signIn();
  runner.setDefault(testing::method::kConnectReality, RunnerAnswer::hold());
  open();
  tapOrb();
  runCountdown();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(testing::method::kConnectReality) == 1; }));
  const QPointer<VpnController> old(flow().controller());
  // The fixture's flow() refers to the new flow after the second open(), so the first one has to
  // be tracked by a pointer of its own.
  const QPointer<AuthenticatedHomeFlow> left(&flow());
  close();
  // The first flow must be gone before the second opens, while its controller still waits for the
  // held connect.
  ASSERT_TRUE(pumpUntil([&] { return left.isNull(); }));
  AuthenticatedHomeFlow& reopened = open();
  runner.release(testing::method::kConnectReality);
  ASSERT_TRUE(pumpUntil([&] { return old.isNull(); }));
  EXPECT_EQ(runner.count(testing::method::kDisconnectTunnel), 1);
  const auto reply = runner.call(testing::method::kTunnelStopped);
  ASSERT_TRUE(pumpUntil([&] { return *reply != testing::FakeRunner::Reply::none; }));
  // Success shows that the reopened flow still handles the call; with no handler left the reply
  // would be notImplemented, as in the test above.
  EXPECT_EQ(*reply, testing::FakeRunner::Reply::success);
  EXPECT_EQ(&flow(), &reopened);
}

// The logout answer takes 300 ms and the flow closes once the request has arrived. The session
// belongs to the fixture's auth, not to the flow, and must still end. The last drain lets late
// work run after that.
TEST_F(HomeFlowLifetimeTest, LeavingWhileTheSignOutWaitsForTheServer) {
  signIn();
  server.script({.method = "POST", .path = "/api/v1/auth/logout", .status = 200,
                 .body = R"({"data":{}})", .delay_ms = 300});
  open();
  navigate(3);
  signOutFromAccountPage();
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", "/api/v1/auth/logout") == 1; }));
  close();
  ASSERT_TRUE(pumpUntil([&] { return !auth.state().isAuthenticated(); }));
  drainEvents();
}

}  // namespace
}  // namespace ferrowyn::ui
