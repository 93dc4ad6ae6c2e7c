// The VPN channel handler over an engine on fakes, with every call crossing as encoded bytes.
#include "native/runner/vpn_channel_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "native/engine/tests/vpn_runtime_test_support.h"
#include "native/runner/tests/vpn_channel_test_support.h"

namespace ferrowyn {
namespace {

using testing_support::Gate;
using testing_support::Outcome;
using testing_support::ProfileArguments;
using testing_support::UiEnd;
using testing_support::VpnRuntimeFixture;

// Puts a registered handler over the fixture's runtime and drives it from the UI end, with the
// test thread as the window thread. Tasks run on real background threads, so the tests hold them
// with a Gate or tick until a reply arrives instead of assuming timing.
class VpnChannelHandlerTest : public VpnRuntimeFixture {
 protected:
  VpnChannelHandlerTest() {
    Make();
    handler_ = std::make_unique<VpnChannelHandler>(*runtime_);
    handler_->Register(ui_.platform_end());
  }
  // The handler's destructor waits for its tasks, so it has to run while runtime_ in the base
  // fixture and ui_ still exist.
  ~VpnChannelHandlerTest() override { handler_.reset(); }

  // Holds every exit probe (the connect's and the health check's) until the gate opens.
  void HoldProbes(Gate& gate) {
    // The gate is captured by reference, so it must outlive every probe that uses this responder.
    https_.SetResponder([&gate](const HttpsProxyRequest&) {
      gate.Enter();
      return OsResult<uint32_t>::Ok(204);
    });
  }

  std::shared_ptr<Outcome> Connect() { return ui_.Call("connectReality", ProfileArguments()); }

  // Ticks the handler because a task's reply leaves only through PollPendingResults; false after
  // the 30-second limit, so callers assert on it.
  bool Delivered(const std::shared_ptr<Outcome>& outcome) {
    return ui_.TickUntil(*handler_, [&] { return outcome->answered(); });
  }

  static void ExpectBusy(const Outcome& outcome) {
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_EQ(outcome.kind, Outcome::Kind::kError);
    EXPECT_EQ(outcome.code, "vpn_busy");
    EXPECT_EQ(outcome.message, "A VPN operation is already in progress.");
    EXPECT_TRUE(outcome.details.IsNull());
  }

  // Declared before handler_ and so destroyed after it, since the handler's channel sits on this
  // object's messenger.
  UiEnd ui_;
  std::unique_ptr<VpnChannelHandler> handler_;
};

TEST_F(VpnChannelHandlerTest, ConnectAndDisconnectPairWithTheStatesBetween) {
  EXPECT_EQ(ui_.State(), "idle");
  Gate probe;
  HoldProbes(probe);

  const std::shared_ptr<Outcome> connect = Connect();
  // From here the connect is known to be inside its probe, so the checks below can't race with its
  // end.
  probe.WaitEntered();
  EXPECT_FALSE(connect->answered());
  EXPECT_TRUE(handler_->HasPendingOperation());
  // The window thread is never held by the running connect.
  EXPECT_EQ(ui_.State(), "connecting");
  // Each of these calls polls before it looks at the slots, but the held connect isn't finished,
  // so its slot stays taken. A pending operation refuses the health check too.
  ExpectBusy(*ui_.Call("disconnectTunnel"));
  ExpectBusy(*ui_.Call("connectReality", ProfileArguments()));
  ExpectBusy(*ui_.Call("checkTunnelHealth"));
  EXPECT_FALSE(connect->answered());

  probe.Open();
  ASSERT_TRUE(Delivered(connect));
  EXPECT_EQ(connect->kind, Outcome::Kind::kSuccess);
  EXPECT_TRUE(connect->value.IsNull());
  EXPECT_FALSE(handler_->HasPendingOperation());
  EXPECT_EQ(ui_.State(), "connected");

  const std::shared_ptr<Outcome> disconnect = ui_.Call("disconnectTunnel");
  ASSERT_TRUE(Delivered(disconnect));
  EXPECT_EQ(disconnect->kind, Outcome::Kind::kSuccess);
  EXPECT_TRUE(disconnect->value.IsNull());
  EXPECT_EQ(ui_.State(), "idle");

  // Each reply went out once, however often the timer polls afterwards.
  for (int tick = 0; tick < 3; ++tick) ui_.Tick(*handler_);
  EXPECT_EQ(connect->answers, 1);
  EXPECT_EQ(disconnect->answers, 1);
}

// The timer has not collected the finished connect yet when the disconnect arrives: the connect
// is answered first and the disconnect is taken, not refused as busy.
TEST_F(VpnChannelHandlerTest, ADisconnectAfterAFinishedButUncollectedConnectIsTaken) {
  const std::shared_ptr<Outcome> connect = Connect();
  std::shared_ptr<Outcome> disconnect;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // No timer tick in between: only the disconnect's own call can collect the connect, as soon
  // as the connect's task has finished.
  do {
    // A refused disconnect is answered within the call, while an accepted one owes its reply until
    // a later poll. An unanswered outcome therefore means the connect was collected and the slot
    // taken over.
    disconnect = ui_.Call("disconnectTunnel");
    if (disconnect->answered()) {
      ASSERT_EQ(disconnect->code, "vpn_busy");
      ASSERT_FALSE(connect->answered()) << "collected, yet the disconnect was refused";
      std::this_thread::yield();
    }
  } while (disconnect->answered() && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(disconnect->answered()) << "the finished connect was never collected";
  EXPECT_EQ(connect->answers, 1);
  EXPECT_EQ(connect->kind, Outcome::Kind::kSuccess);
  EXPECT_TRUE(handler_->HasPendingOperation());
  ASSERT_TRUE(Delivered(disconnect));
  EXPECT_EQ(disconnect->kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(ui_.State(), "idle");
}

TEST_F(VpnChannelHandlerTest, AConnectDuringAHealthCheckIsAcceptedAndBothRepliesArriveOnce) {
  ASSERT_TRUE(Delivered(Connect()));
  Gate probe;
  // Installed only after the first connect is through, so that connect isn't held and the health
  // probe is.
  HoldProbes(probe);

  const std::shared_ptr<Outcome> health = ui_.Call("checkTunnelHealth");
  probe.WaitEntered();  // the health probe runs, outside the engine's lock
  ExpectBusy(*ui_.Call("checkTunnelHealth"));
  // StartOperation looks at the operation slot alone, so a running health check doesn't refuse a
  // connect, though a running connect refuses a health check.
  const std::shared_ptr<Outcome> connect = Connect();
  EXPECT_TRUE(handler_->HasPendingOperation());
  EXPECT_FALSE(connect->answered());

  probe.Open();
  ASSERT_TRUE(Delivered(health));
  ASSERT_TRUE(Delivered(connect));
  for (int tick = 0; tick < 3; ++tick) ui_.Tick(*handler_);
  EXPECT_EQ(health->answers, 1);
  EXPECT_EQ(connect->answers, 1);
  EXPECT_EQ(health->kind, Outcome::Kind::kSuccess);
  // Only the type is checked, as the connect runs alongside the health check and either answer is
  // accepted.
  EXPECT_TRUE(std::holds_alternative<bool>(health->value));
  EXPECT_EQ(connect->kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(ui_.State(), "connected");
}

TEST_F(VpnChannelHandlerTest, ASecondHealthCheckIsRefusedUntilTheFirstIsAnswered) {
  ASSERT_TRUE(Delivered(Connect()));
  Gate probe;
  HoldProbes(probe);
  const std::shared_ptr<Outcome> first = ui_.Call("checkTunnelHealth");
  probe.WaitEntered();
  ExpectBusy(*ui_.Call("checkTunnelHealth"));
  probe.Open();
  ASSERT_TRUE(Delivered(first));
  EXPECT_EQ(first->value, EncodableValue(true));

  https_.SetResult(OsResult<uint32_t>::Fail(12002));
  // Without a responder the probe gets the fixed failure set above, which CheckHealth turns into
  // false.
  https_.SetResponder(nullptr);
  const std::shared_ptr<Outcome> second = ui_.Call("checkTunnelHealth");
  ASSERT_TRUE(Delivered(second));
  EXPECT_EQ(second->kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(second->value, EncodableValue(false));  // unhealthy is an answer, not an error
}

TEST_F(VpnChannelHandlerTest, EngineErrorsArriveWithTheirCodeAndATextDetails) {
  // The missing arguments are found by the engine inside the task, so even this error needs a poll
  // to arrive.
  const std::shared_ptr<Outcome> connect = ui_.Call("connectReality");  // no arguments
  ASSERT_TRUE(Delivered(connect));
  EXPECT_EQ(connect->kind, Outcome::Kind::kError);
  EXPECT_EQ(connect->code, "invalid_reality_config");
  EXPECT_EQ(connect->message, "Reality config must be a map.");
  EXPECT_EQ(connect->details, EncodableValue(std::string()));  // a text, never null
  EXPECT_EQ(ui_.State(), "error");

  https_.SetResult(OsResult<uint32_t>::Fail(12029));
  const std::shared_ptr<Outcome> unreachable = Connect();
  ASSERT_TRUE(Delivered(unreachable));
  EXPECT_EQ(unreachable->code, "proxy_exit_unreachable");
  EXPECT_EQ(unreachable->details, EncodableValue("12029"));
}

TEST_F(VpnChannelHandlerTest, PrepareAnswersAtOnceAndUnknownNamesAreNotImplemented) {
  // The handler never passes prepareVpn's arguments on, so the 7 changes nothing; the reply needs
  // no task and so no tick.
  const std::shared_ptr<Outcome> prepare = ui_.Call("prepareVpn", EncodableValue(int32_t{7}));
  ASSERT_TRUE(prepare->answered());
  EXPECT_EQ(prepare->value, EncodableValue(EncodableMap{{"requestedPermission", false}}));

  // Names must match exactly: wrong case, a shortened name, an empty one and a trailing space all
  // fall to kUnknown.
  for (const char* name : {"GetTunnelState", "connect", "", "getTunnelState "}) {
    SCOPED_TRACE(name);
    const std::shared_ptr<Outcome> outcome = ui_.Call(name);
    EXPECT_EQ(outcome->kind, Outcome::Kind::kNotImplemented);
  }
  EXPECT_TRUE(launcher_.starts().empty());
}

TEST_F(VpnChannelHandlerTest, TrayConnectWaitsForNoPendingOperationTunnelStoppedAlwaysGoes) {
  Gate probe;
  HoldProbes(probe);
  const std::shared_ptr<Outcome> connect = Connect();
  probe.WaitEntered();
  // Dropped rather than queued: the list at the end holds one trayConnect, from the call made
  // after the connect was delivered.
  handler_->NotifyTrayConnect();
  handler_->NotifyTunnelStopped();
  ui_.RunPending();
  EXPECT_EQ(ui_.received(), (std::vector<std::string>{"tunnelStopped"}));

  probe.Open();
  ASSERT_TRUE(Delivered(connect));
  handler_->NotifyTrayConnect();
  ui_.RunPending();
  EXPECT_EQ(ui_.received(), (std::vector<std::string>{"tunnelStopped", "trayConnect"}));
}

TEST_F(VpnChannelHandlerTest, NothingIsSentBeforeRegister) {
  VpnChannelHandler unregistered(*runtime_);
  unregistered.NotifyTrayConnect();
  unregistered.NotifyTunnelStopped();
  ui_.RunPending();
  EXPECT_TRUE(ui_.received().empty());
}

TEST_F(VpnChannelHandlerTest, DestructionWaitsForTheTaskAndDropsItsReply) {
  Gate probe;
  HoldProbes(probe);
  const std::shared_ptr<Outcome> connect = Connect();
  probe.WaitEntered();
  // The gate needs another thread because reset() blocks this one until the connect ends; an
  // Open() placed after it would never be reached.
  std::thread opener([&probe] { probe.Open(); });
  handler_.reset();  // returns only once the connect has finished
  opener.join();
  // The task ran to its end and changed the engine; only its reply was lost.
  EXPECT_EQ(runtime_->state(), RuntimeState::kConnected);

  ui_.RunPending();
  EXPECT_FALSE(connect->answered());
  // With the handler gone the channel answers nothing but not implemented.
  EXPECT_EQ(ui_.Call("getTunnelState")->kind, Outcome::Kind::kNotImplemented);
}

}  // namespace
}  // namespace ferrowyn
