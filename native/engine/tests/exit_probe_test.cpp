/*
 * Checks two connection tests against fakes, so no real network or process is involved. The exit
 * probe sends one HTTPS request through the local proxy port and succeeds only on a 204 while the
 * mihomo process is still running; otherwise a status number tells the reason. The route check
 * succeeds only when the adapter and the route to an outside address report the same interface
 * number.
 */
#include "native/engine/exit_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "native/engine/tun_route_check.h"
#include "native/platform/fakes/fake_https_client.h"
#include "native/platform/fakes/fake_local_network.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

// Host, port and CA path are made up for the tests; the first test checks that all three reach the
// request unchanged.
const ExitProbeSettings kSettings{"probe.example.net", 8443, "/etc/test-ca.pem"};

class ExitProbeTest : public ::testing::Test {
 protected:
  // Start returns a result object, and moving it lets value() hand over the owned process. mihomo_
  // is declared after launcher_ and so is destroyed before it.
  ExitProbeTest() { mihomo_ = std::move(launcher_.Start(ProcessStartOptions{})).value(); }

  FakeProcessLauncher launcher_;
  FakeHttpsClient https_;
  std::unique_ptr<Process> mihomo_;
};

TEST_F(ExitProbeTest, RequestGoesThroughTheLocalProxy) {
  // Starts at 99 so that reading 0 afterwards proves the probe wrote the status.
  uint32_t status = 99;
  EXPECT_TRUE(ProbeExit(17997, mihomo_.get(), &status, https_, kSettings));
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(https_.requests().size(), 1u);
  const HttpsProxyRequest request = https_.requests()[0];
  EXPECT_EQ(request.host, "probe.example.net");
  EXPECT_EQ(request.port, 8443);
  EXPECT_EQ(request.path, "/generate_204");
  EXPECT_EQ(request.proxy_port, 17997);
  EXPECT_EQ(request.user_agent, "FerrowynExitProbe");
  EXPECT_EQ(request.ca_bundle_path, "/etc/test-ca.pem");
  EXPECT_EQ(request.phase_timeout_ms, 3000u);
}

TEST_F(ExitProbeTest, StatusNumbers) {
  struct Case {
    const char* name;
    OsResult<uint32_t> answer;
    bool mihomo_ends;
    bool result;
    uint32_t status;
  };
  // The cases fix which reason wins. A failed request keeps its own error even if mihomo ended
  // ("refused"), but once an HTTP answer arrives, an ended process outranks a wrong status: 200
  // alone is an invalid response, 200 with mihomo gone is kProcessAborted.
  const std::vector<Case> cases = {
      {"204", OsResult<uint32_t>::Ok(204), false, true, 0},
      {"200", OsResult<uint32_t>::Ok(200), false, false, win::kWinHttpInvalidServerResponse},
      {"302 not followed", OsResult<uint32_t>::Ok(302), false, false,
       win::kWinHttpInvalidServerResponse},
      {"204 but mihomo ended", OsResult<uint32_t>::Ok(204), true, false, win::kProcessAborted},
      {"200 and mihomo ended", OsResult<uint32_t>::Ok(200), true, false, win::kProcessAborted},
      {"time-out", OsResult<uint32_t>::Fail(win::kWinHttpTimeout), false, false,
       win::kWinHttpTimeout},
      {"refused", OsResult<uint32_t>::Fail(win::kWinHttpCannotConnect), true, false,
       win::kWinHttpCannotConnect},
      {"TLS", OsResult<uint32_t>::Fail(win::kWinHttpSecureFailure), false, false,
       win::kWinHttpSecureFailure},
  };
  for (const auto& c : cases) {
    FakeProcessLauncher launcher;
    std::unique_ptr<Process> mihomo = std::move(launcher.Start(ProcessStartOptions{})).value();
    const auto state = launcher.last_started();
    FakeHttpsClient https;
    // mihomo ends while the request is under way.
    https.SetResponder([&](const HttpsProxyRequest&) {
      // Ending the process inside the responder means it is alive when the probe starts and gone
      // when the answer arrives, so looking at it only before the request would miss this.
      if (c.mihomo_ends) state->End(0);
      return c.answer;
    });
    uint32_t status = 99;
    EXPECT_EQ(ProbeExit(17997, mihomo.get(), &status, https, kSettings), c.result) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    // The status pointer is optional; the result must be the same without it.
    EXPECT_EQ(ProbeExit(17997, mihomo.get(), nullptr, https, kSettings), c.result) << c.name;
  }
}

TEST_F(ExitProbeTest, WithoutAProcessItIsNeverTrue) {
  uint32_t status = 99;
  EXPECT_FALSE(ProbeExit(17997, nullptr, &status, https_, kSettings));
  EXPECT_EQ(status, win::kProcessAborted);
}

TEST_F(ExitProbeTest, PortOutsideTheRangeSendsNothing) {
  // The values just outside 1 to 65535, and a negative one. They give the same status as a refused
  // connection, so the empty request list is what shows that nothing was sent.
  for (int32_t port : {0, -1, 65536}) {
    uint32_t status = 99;
    EXPECT_FALSE(ProbeExit(port, mihomo_.get(), &status, https_, kSettings)) << port;
    EXPECT_EQ(status, win::kWinHttpCannotConnect) << port;
  }
  EXPECT_TRUE(https_.requests().empty());
}

TEST(TunRouteCheck, AdapterMustBeUpAndCarryTheRoute) {
  struct Case {
    const char* name;
    // nullopt leaves the fake without an entry, whereas a Fail result is an entry that reports an
    // error; both must end in false.
    std::optional<std::pair<std::string, OsResult<uint32_t>>> adapter;
    std::optional<OsResult<uint32_t>> route;
    bool result;
  };
  const std::vector<Case> cases = {
      {"adapter and route", std::pair{std::string("Ferrowyn"), OsResult<uint32_t>::Ok(7)},
       OsResult<uint32_t>::Ok(7), true},
      {"route through another interface",
       std::pair{std::string("Ferrowyn"), OsResult<uint32_t>::Ok(7)}, OsResult<uint32_t>::Ok(2),
       false},
      {"no route", std::pair{std::string("Ferrowyn"), OsResult<uint32_t>::Ok(7)},
       OsResult<uint32_t>::Fail(win::kNetworkUnreachable), false},
      {"adapter down", std::pair{std::string("Ferrowyn"), OsResult<uint32_t>::Fail(win::kNotFound)},
       OsResult<uint32_t>::Ok(7), false},
      {"name in other case", std::pair{std::string("ferrowyn"), OsResult<uint32_t>::Ok(7)},
       OsResult<uint32_t>::Ok(7), false},
      {"no adapter", std::nullopt, OsResult<uint32_t>::Ok(7), false},
  };
  for (const auto& c : cases) {
    FakeLocalNetwork network;
    if (c.adapter) network.SetAdapter(c.adapter->first, c.adapter->second);
    // The fake holds a route for this one address, so the check has to ask about the same address
    // for the first case to pass.
    if (c.route) network.SetRoute("1.1.1.1", *c.route);
    EXPECT_EQ(CheckTunRoute(network), c.result) << c.name;
  }
}

}  // namespace
}  // namespace ferrowyn
