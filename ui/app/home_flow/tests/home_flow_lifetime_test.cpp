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

class HomeFlowLifetimeTest : public testing::HomeFlowTest {};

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

TEST_F(HomeFlowLifetimeTest, LeavingWhileTheRunnerConnectsLeavesTheTunnelAlone) {
  signIn();
  runner.setDefault(testing::method::kConnectReality, RunnerAnswer::hold());
  AuthenticatedHomeFlow& f = open();
  tapOrb();
  runCountdown();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(testing::method::kConnectReality) == 1; }));
  ASSERT_NE(f.controller(), nullptr);
  close();
  runner.release(testing::method::kConnectReality);
  runner.reportState(vpn_channel::kStateConnected);
  for (int i = 0; i < 3; ++i) {
    clock.advance(AuthenticatedHomeFlow::kRefreshPeriod);
    drainEvents();
  }
  EXPECT_EQ(runner.count(testing::method::kDisconnectTunnel), 0);
  // The runner's calls have nobody to answer them now.
  const auto reply = runner.call(testing::method::kTrayConnect);
  ASSERT_TRUE(pumpUntil([&] { return *reply != testing::FakeRunner::Reply::none; }));
  EXPECT_EQ(*reply, testing::FakeRunner::Reply::notImplemented);
  EXPECT_EQ(runner.count(testing::method::kConnectReality), 1);
}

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
