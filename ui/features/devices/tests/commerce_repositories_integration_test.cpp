/*
 * Runs the device and referral repositories against a DevServer, then checks both the values they
 * return and the requests the server logged. The fixture takes its access token from the server
 * and then clears the log, so the request counts in the tests begin at zero. Each repository call
 * is a coroutine that runTask drives to its result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/features/devices/data/device_repository.h"
#include "ui/features/referrals/data/referral_repository.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::FakeClock;
using testing::runTask;

class CommerceRepositoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    token = QString::fromStdString(server.demoAccessToken());
    server.clearRequestLog();
  }

  DevServer server;
  FakeClock clock;
  QString token;
};

// Binding must send one POST with this exact body, non-ASCII name included, since the logged text
// is compared as a whole.
TEST_F(CommerceRepositoriesTest, BindThenListThenRemoveAnotherDevice) {
  DeviceRepository devices(clock, server.baseUrl());
  runTask(devices.bindCurrent(token, "install-1", "Windows 设备"));
  const auto bind = server.requestsTo("POST", "/api/v1/devices/current");
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0]["body"], R"({"device_id":"install-1","device_name":"Windows 设备"})");

  const DeviceSnapshot snapshot = runTask(devices.list(token));
  EXPECT_GT(snapshot.maxDevices, 0);
  ASSERT_FALSE(snapshot.devices.isEmpty());
  const auto other = std::find_if(snapshot.devices.begin(), snapshot.devices.end(),
                                  [](const BoundDevice& d) { return !d.isCurrent; });
  ASSERT_NE(other, snapshot.devices.end());
  runTask(devices.remove(token, other->deviceId));
  const DeviceSnapshot after = runTask(devices.list(token));
  // The server may drop the device or keep it marked as pending, so either outcome passes.
  for (const auto& device : after.devices) {
    EXPECT_TRUE(device.deviceId != other->deviceId || device.removalPending);
  }
}

TEST_F(CommerceRepositoriesTest, ADeviceIdTravelsAsOneEncodedSegment) {
  DeviceRepository devices(clock, server.baseUrl());
  // The removal itself is expected to fail; what counts is the logged path. The slash becomes %2F
  // and the space %20, so the id cannot split into two path segments.
  EXPECT_ANY_THROW(runTask(devices.remove(token, "a/b c")));
  EXPECT_EQ(server.requestsTo("DELETE", "/api/v1/devices/a%2Fb%20c").size(), 1u);
}

TEST_F(CommerceRepositoriesTest, TheReferralSummaryOfTheDemoAccount) {
  ReferralRepository referrals(clock, server.baseUrl());
  const ReferralSummary summary = runTask(referrals.load(token));
  EXPECT_FALSE(summary.code.isEmpty());
  EXPECT_GT(summary.monthlyLimit, 0);
  const auto logged = server.requestsTo("GET", "/api/v1/referrals");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "Bearer " + token.toStdString());
}

}  // namespace
}  // namespace ferrowyn::ui
