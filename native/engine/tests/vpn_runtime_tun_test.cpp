// The runner's TUN mode: the engine against a fake service on the pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "native/engine/proxy_journal_format.h"
#include "native/engine/tests/vpn_runtime_test_support.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

using testing_support::FakeTunService;
using testing_support::Gate;
using testing_support::kUserProxyServer;
using testing_support::ProfileArguments;
using testing_support::VpnRuntimeFixture;

constexpr uint32_t kConnect = static_cast<uint32_t>(TunCommand::kConnect);
constexpr uint32_t kDisconnect = static_cast<uint32_t>(TunCommand::kDisconnect);
constexpr uint32_t kStatus = static_cast<uint32_t>(TunCommand::kStatus);
constexpr char kUnavailable[] =
    "TUN service is unavailable. Reinstall Ferrowyn with administrator approval.";

class VpnRuntimeTunTest : public VpnRuntimeFixture {
 protected:
  VpnRuntimeTunTest() { Make(); }
  // The engine's last disconnect still talks to the service, which goes before the base.
  ~VpnRuntimeTunTest() override { runtime_.reset(); }

  RuntimeResult ConnectTun(const char* network = "tcp") {
    const EncodableValue arguments = ProfileArguments("tun", network);
    return runtime_->Connect(&arguments);
  }

  void ConnectAndForgetRequests() {
    ASSERT_TRUE(ConnectTun().ok);
    service_.ClearRequests();
  }

  bool UserProxyBack() { return ProxyEnable() == 0u && ProxyServer() == kUserProxyServer; }

  // A connect whose reply is lost while the service, still connecting, stops taking clients:
  // its clean-up Disconnect finds the pipe busy and the session is left behind.
  RuntimeResult ConnectLeavingASession() {
    pipes_.FailReadsWith(win::kTimeout);
    service_.AfterRequest([this](uint32_t command) {
      if (command == kConnect) pipes_.FailOpensWith(win::kPipeBusy);
    });
    RuntimeResult result = ConnectTun();
    service_.AfterRequest(nullptr);
    pipes_.FailReadsWith(win::kSuccess);
    return result;
  }

  FakeTunService service_{pipes_, services_};
};

TEST_F(VpnRuntimeTunTest, ConnectAsksTheServiceAndPointsTheProxyAtItsMihomo) {
  const RuntimeResult connected = ConnectTun();
  ASSERT_TRUE(connected.ok) << connected.code << " " << connected.details;
  EXPECT_EQ(runtime_->state(), RuntimeState::kConnected);
  EXPECT_EQ(ProxyServer(), AppliedProxyString(7890));
  ASSERT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect}));
  const TunRequest request = service_.requests()[0];
  EXPECT_EQ(request.port, 443u);
  EXPECT_EQ(request.global_routing, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.address.data())), "exit.example.net");
  EXPECT_EQ(pipes_.opens().back().first, std::string(kTunPipeName));
  EXPECT_TRUE(launcher_.starts().empty());  // no local mihomo in the runner's TUN mode

  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
  EXPECT_EQ(State(), "idle");
  EXPECT_TRUE(UserProxyBack());
  // The session is over: a later disconnect does not ask the service again.
  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_EQ(service_.commands().size(), 2u);
}

TEST_F(VpnRuntimeTunTest, AProfileThePipeRecordCannotCarryFailsBeforeThePipe) {
  const RuntimeResult result = ConnectTun("ws");
  EXPECT_EQ(result.code, "invalid_tun_profile");
  EXPECT_EQ(result.message, "Unsupported TUN connection parameters.");
  EXPECT_TRUE(pipes_.opens().empty());
  EXPECT_EQ(State(), "error");
}

TEST_F(VpnRuntimeTunTest, ServiceNotRunningFailsWithTheFixedMessageAnd1062) {
  services_.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
  const RuntimeResult result = ConnectTun();
  EXPECT_EQ(result.code, "tun_service_failed");
  EXPECT_EQ(result.message, kUnavailable);
  EXPECT_EQ(result.details, "1062");
  EXPECT_EQ(State(), "error");
  EXPECT_TRUE(UserProxyBack());
}

TEST_F(VpnRuntimeTunTest, TheServicesOwnMessageAndErrorNumberReachTheCaller) {
  service_.AnswerError(TunCommand::kConnect, win::kBusy, "Another user holds the VPN.");
  RuntimeResult result = ConnectTun();
  EXPECT_EQ(result.message, "Another user holds the VPN.");
  EXPECT_EQ(result.details, "170");

  // Answered without an error but not connected.
  service_.AnswerState(TunCommand::kConnect, static_cast<uint32_t>(TunReplyState::kIdle));
  result = ConnectTun();
  EXPECT_EQ(result.message, kUnavailable);
  EXPECT_EQ(result.details, "0");
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kConnect}));
}

TEST_F(VpnRuntimeTunTest, ALostReplyIsFollowedByABestEffortDisconnect) {
  pipes_.FailReadsWith(win::kTimeout);
  const RuntimeResult result = ConnectTun();
  EXPECT_EQ(result.code, "tun_service_failed");
  EXPECT_EQ(result.details, "1460");
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
  EXPECT_EQ(State(), "error");
}

// The service may still be connecting when the runner gives up on the reply, so the clean-up
// Disconnect finds the pipe taken. The caller was told the connect failed: whatever session the
// service finishes is ended at the next poll, never adopted as the engine's connection.
TEST_F(VpnRuntimeTunTest, ASessionLeftByAFailedConnectIsEndedNotAdopted) {
  struct Case {
    const char* name;
    uint32_t error;
  };
  for (const Case& c :
       {Case{"lost reply", win::kTimeout}, Case{"malformed reply", win::kInvalidData}}) {
    SCOPED_TRACE(c.name);
    if (c.error == win::kTimeout) {
      pipes_.FailReadsWith(win::kTimeout);
    } else {
      service_.AnswerState(TunCommand::kConnect, 4);  // no such state
    }
    service_.AfterRequest([this](uint32_t command) {
      if (command == kConnect) pipes_.FailOpensWith(win::kPipeBusy);
    });
    const RuntimeResult result = ConnectTun();
    EXPECT_EQ(result.code, "tun_service_failed");
    EXPECT_EQ(result.details, std::to_string(c.error));
    EXPECT_EQ(runtime_->state(), RuntimeState::kError);
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect}));
    EXPECT_GT(pipes_.opens().size(), 2u) << "the clean-up looked for the pipe again";

    // The service finished the connect meanwhile, takes clients again and reports connected.
    service_.AfterRequest(nullptr);
    pipes_.FailOpensWith(win::kSuccess);
    pipes_.FailReadsWith(win::kSuccess);
    service_.AnswerState(TunCommand::kConnect, static_cast<uint32_t>(TunReplyState::kConnected),
                         7890);
    ASSERT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect}));

    // Within the poll's interval of the clean-up nothing is asked.
    clock_.AdvanceMs(kTunStatusPollIntervalMs - 1);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect}));

    // The next poll asks for the session's end, not for its status, with the poll's time-out.
    clock_.AdvanceMs(1);
    const size_t transfers = pipes_.transfer_timeouts().size();
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
    EXPECT_EQ(pipes_.transfer_timeouts().size(), transfers + 2);
    EXPECT_EQ(pipes_.transfer_timeouts().back(), kTunStatusTimeoutMs);
    EXPECT_FALSE(runtime_->CheckHealth());
    EXPECT_TRUE(UserProxyBack());
    EXPECT_FALSE(files_.File(JournalPath())) << "no proxy was applied for the failed connect";

    // Accepted: the session is over, later polls ask nothing and the state stays error.
    for (int poll = 0; poll < 3; ++poll) {
      clock_.AdvanceMs(kTunStatusPollIntervalMs);
      EXPECT_EQ(State(), "error");
    }
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));

    // A new connect works and is the engine's connection.
    ASSERT_TRUE(ConnectTun().ok);
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect, kConnect}));
    EXPECT_EQ(State(), "connected");
    EXPECT_EQ(ProxyServer(), AppliedProxyString(7890));
    ASSERT_TRUE(runtime_->Disconnect().ok);
    EXPECT_TRUE(UserProxyBack());
    service_.ClearRequests();
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
  }
}

// Until the service confirms there is no session (done, not running, or someone else's), every
// status poll at its interval and every disconnect ask again, and nothing reads "connected".
TEST_F(VpnRuntimeTunTest, ALeftSessionIsAskedToEndUntilTheServiceConfirmsIt) {
  struct Case {
    const char* name;
    uint32_t error;  // what the service finally answers the Disconnect with
  };
  for (const Case& c :
       {Case{"done", win::kSuccess}, Case{"service stopped", win::kServiceNotActive},
        Case{"someone else's session", win::kBusy}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ConnectLeavingASession().code, "tun_service_failed");

    // Still connecting: each poll looks for the pipe again, at the poll's interval only.
    uint64_t last_ask = clock_.NowMs();  // the clean-up's end
    for (int poll = 0; poll < 2; ++poll) {
      clock_.SetNowMs(last_ask + kTunStatusPollIntervalMs - 1);
      const size_t opens = pipes_.opens().size();
      EXPECT_EQ(State(), "error");
      EXPECT_EQ(pipes_.opens().size(), opens) << "within the interval";
      clock_.SetNowMs(last_ask + kTunStatusPollIntervalMs);
      last_ask = clock_.NowMs();
      EXPECT_EQ(State(), "error");
      EXPECT_GT(pipes_.opens().size(), opens) << "the poll asked again";
      EXPECT_LE(clock_.NowMs() - last_ask, kTunPipeWaitMs) << "within the poll's one pipe wait";
    }
    // A disconnect asks too, and fails while the service does not take it.
    RuntimeResult disconnected = runtime_->Disconnect();
    EXPECT_EQ(disconnected.code, "tun_disconnect_failed");
    EXPECT_EQ(State(), "error");
    // So does a connect's own disconnect; nothing new is asked of the service.
    EXPECT_EQ(ConnectTun().code, "tun_disconnect_failed");
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect}));

    // The service now reports connected and refuses the end: still error, asked again.
    pipes_.FailOpensWith(win::kSuccess);
    service_.AnswerError(TunCommand::kDisconnect, win::kAccessDenied);
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
    EXPECT_EQ(State(), "error");
    EXPECT_FALSE(runtime_->CheckHealth());
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect, kDisconnect}));

    // The confirming answer ends the asking.
    if (c.error == win::kServiceNotActive) {
      services_.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
    } else {
      service_.AnswerError(TunCommand::kDisconnect, c.error);
    }
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
    EXPECT_EQ(State(), "error");
    const std::vector<uint32_t> asked = service_.commands();
    const size_t opens = pipes_.opens().size();
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(service_.commands(), asked);
    EXPECT_EQ(pipes_.opens().size(), opens);
    EXPECT_TRUE(UserProxyBack());

    // Over: a disconnect asks nothing, and a new connect works.
    services_.SetStatus("FerrowynTun",
                        ServiceStatus{ServiceState::kRunning, testing_support::kServicePid, 0});
    service_.Answer(TunCommand::kDisconnect, TunReply());
    ASSERT_TRUE(runtime_->Disconnect().ok);
    EXPECT_EQ(service_.commands(), asked);
    ASSERT_TRUE(ConnectTun().ok);
    EXPECT_EQ(State(), "connected");
    ASSERT_TRUE(runtime_->Disconnect().ok);
    service_.ClearRequests();
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
  }
}

// A disconnect that reaches the service ends the left session at once.
TEST_F(VpnRuntimeTunTest, ADisconnectEndsALeftSession) {
  ASSERT_EQ(ConnectLeavingASession().code, "tun_service_failed");
  pipes_.FailOpensWith(win::kSuccess);

  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
  EXPECT_EQ(pipes_.transfer_timeouts().back(), kTunDisconnectTimeoutMs);
  EXPECT_EQ(State(), "idle");
  clock_.AdvanceMs(kTunStatusPollIntervalMs);
  EXPECT_EQ(State(), "idle");
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
}

TEST_F(VpnRuntimeTunTest, AProxyThatCannotBeSetEndsTheServiceSessionAgain) {
  store_.SetCanOpen(false);
  const RuntimeResult result = ConnectTun();
  EXPECT_EQ(result.code, "proxy_access_denied");
  EXPECT_TRUE(result.details.empty());
  EXPECT_EQ(State(), "error");
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
}

TEST_F(VpnRuntimeTunTest, DisconnectToleratesAStoppedServiceAndAForeignSessionOnly) {
  struct Case {
    const char* name;
    uint32_t error;
    bool ok;
  };
  for (const Case& c :
       {Case{"done", win::kSuccess, true}, Case{"service stopped", win::kServiceNotActive, true},
        Case{"someone else's session", win::kBusy, true},
        Case{"access denied", win::kAccessDenied, false},
        Case{"timed out", win::kTimeout, false}}) {
    SCOPED_TRACE(c.name);
    service_.Answer(TunCommand::kDisconnect, TunReply());
    ConnectAndForgetRequests();
    if (c.error == win::kServiceNotActive) {
      services_.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
    } else if (c.error != win::kSuccess) {
      service_.AnswerError(TunCommand::kDisconnect, c.error);
    }

    const RuntimeResult result = runtime_->Disconnect();
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(State(), "idle");
      EXPECT_TRUE(UserProxyBack());
    } else {
      EXPECT_EQ(result.code, "tun_disconnect_failed");
      EXPECT_EQ(result.message, "Unable to stop the TUN service connection.");
      EXPECT_TRUE(result.details.empty());
      EXPECT_EQ(runtime_->state(), RuntimeState::kError);
      // The session is still ours: nothing local was undone and the next disconnect asks again.
      EXPECT_EQ(ProxyServer(), AppliedProxyString(7890));
      service_.Answer(TunCommand::kDisconnect, TunReply());
      ASSERT_TRUE(runtime_->Disconnect().ok);
      EXPECT_TRUE(UserProxyBack());
    }
    services_.SetStatus("FerrowynTun",
                        ServiceStatus{ServiceState::kRunning, testing_support::kServicePid, 0});
  }
}

// What one status poll does to a connected session, by the service's answer.
TEST_F(VpnRuntimeTunTest, StatusPollRules) {
  struct Case {
    const char* name;
    uint32_t error;  // 0: the service answers `reply_state`
    uint32_t reply_state;
    const char* state;  // the engine's state afterwards
    bool proxy_restored;
  };
  for (const Case& c : {
           Case{"connected", 0, 2, "connected", false},
           Case{"idle", 0, 0, "idle", true},
           Case{"busy", 0, 1, "connecting", false},
           Case{"error", 0, 3, "error", true},
           Case{"time-out", win::kTimeout, 0, "connected", false},
           Case{"pipe busy", win::kPipeBusy, 0, "connected", false},
           Case{"no pipe", win::kFileNotFound, 0, "error", true},
           Case{"service stopped", win::kServiceNotActive, 0, "error", true},
       }) {
    SCOPED_TRACE(c.name);
    service_.AnswerState(TunCommand::kStatus, static_cast<uint32_t>(TunReplyState::kConnected),
                         7890);
    ConnectAndForgetRequests();
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
    ASSERT_EQ(State(), "connected");  // the poll that starts the 2 s
    ASSERT_EQ(service_.commands(), (std::vector<uint32_t>{kStatus}));

    if (c.error == win::kTimeout) {
      pipes_.FailReadsWith(win::kTimeout);
    } else if (c.error == win::kServiceNotActive) {
      services_.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kStopped, 0, 0});
    } else if (c.error != 0) {
      pipes_.FailOpensWith(c.error);
    } else {
      service_.AnswerState(TunCommand::kStatus, c.reply_state, 7890);
    }

    // Within 2 s of the last poll nothing is asked.
    size_t opens = pipes_.opens().size();
    clock_.AdvanceMs(kTunStatusPollIntervalMs - 1);
    EXPECT_EQ(State(), "connected");
    EXPECT_EQ(pipes_.opens().size(), opens);

    clock_.AdvanceMs(1);
    const size_t opens_before = pipes_.opens().size();
    const uint64_t poll_start = clock_.NowMs();
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(UserProxyBack(), c.proxy_restored);
    if (c.error != win::kServiceNotActive) {
      // An absent or taken pipe is looked for again, within the one pipe wait of the window
      // thread's poll; anything else ends the look.
      const bool looked_again = c.error == win::kFileNotFound || c.error == win::kPipeBusy;
      const size_t looks = looked_again ? kTunPipeWaitMs / kTunPipeAbsentPauseMs + 1 : 1;
      ASSERT_EQ(pipes_.opens().size(), opens_before + looks);
      EXPECT_EQ(pipes_.opens()[opens_before].second, kTunPipeWaitMs);
      EXPECT_LE(clock_.NowMs() - poll_start, kTunPipeWaitMs);
    }
    // The next query within 2 s of the poll's start asks nothing and changes nothing.
    const size_t opens_after = pipes_.opens().size();
    clock_.SetNowMs(poll_start + kTunStatusPollIntervalMs - 1);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(pipes_.opens().size(), opens_after);

    // Clean up for the next case; the session flag stays until a disconnect.
    pipes_.FailOpensWith(win::kSuccess);
    pipes_.FailReadsWith(win::kSuccess);
    services_.SetStatus("FerrowynTun",
                        ServiceStatus{ServiceState::kRunning, testing_support::kServicePid, 0});
    service_.ClearRequests();
    ASSERT_TRUE(runtime_->Disconnect().ok);
    EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kDisconnect}));
    clock_.AdvanceMs(kTunStatusPollIntervalMs);
  }
}

// Each exchange hands its own time-out to the pipe: a longer one on the status poll would hold
// the window thread, which asks for the state every 100 ms.
TEST_F(VpnRuntimeTunTest, ConnectDisconnectAndStatusReachThePipeWithTheirTimeOuts) {
  ASSERT_TRUE(ConnectTun().ok);
  EXPECT_EQ(pipes_.transfer_timeouts(), (std::vector<uint32_t>{45000, 45000}));
  service_.ClearRequests();

  clock_.AdvanceMs(kTunStatusPollIntervalMs);
  EXPECT_EQ(State(), "connected");
  ASSERT_EQ(service_.commands(), (std::vector<uint32_t>{kStatus}));
  EXPECT_EQ(service_.requests()[0], TunRequest());
  EXPECT_EQ(pipes_.transfer_timeouts(), (std::vector<uint32_t>{45000, 45000, 200, 200}));

  ASSERT_TRUE(runtime_->Disconnect().ok);
  EXPECT_EQ(pipes_.transfer_timeouts(),
            (std::vector<uint32_t>{45000, 45000, 200, 200, 10000, 10000}));
  for (const auto& open : pipes_.opens()) EXPECT_EQ(open.second, kTunPipeWaitMs);
}

TEST_F(VpnRuntimeTunTest, HealthInTunModeIsTheServicesWordWithoutAProbe) {
  ConnectAndForgetRequests();
  clock_.AdvanceMs(kTunStatusPollIntervalMs);
  EXPECT_TRUE(runtime_->CheckHealth());
  EXPECT_EQ(service_.commands(), (std::vector<uint32_t>{kStatus}));

  service_.AnswerState(TunCommand::kStatus, static_cast<uint32_t>(TunReplyState::kError));
  EXPECT_TRUE(runtime_->CheckHealth());  // no poll due yet
  clock_.AdvanceMs(kTunStatusPollIntervalMs);
  EXPECT_FALSE(runtime_->CheckHealth());
  EXPECT_TRUE(https_.requests().empty());
}

TEST_F(VpnRuntimeTunTest, StateQueryDuringADisconnectAnswersWithoutPollingAndHealthWaits) {
  ConnectAndForgetRequests();
  Gate exchange;
  pipes_.SetResponder([&exchange](const std::vector<uint8_t>&) {
    exchange.Enter();
    const TunReplyBytes bytes = EncodeTunReply(TunReply());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  });
  std::thread disconnect([this] { EXPECT_TRUE(runtime_->Disconnect().ok); });
  ASSERT_TRUE(exchange.WaitEntered());

  clock_.AdvanceMs(kTunStatusPollIntervalMs);
  EXPECT_EQ(State(), "disconnecting");
  EXPECT_EQ(pipes_.opens().size(), 2u);  // the connect and the disconnect, no poll
  std::atomic<bool> healthy{true};
  std::thread health([&] { healthy = runtime_->CheckHealth(); });
  exchange.Open();
  disconnect.join();
  health.join();
  EXPECT_FALSE(healthy);
  EXPECT_EQ(State(), "idle");
}

}  // namespace
}  // namespace ferrowyn
