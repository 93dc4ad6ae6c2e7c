/*
 * Drives the VPN controller through connects, disconnects, refreshes, health checks and
 * reconnects, and compares its states, runner calls and analytics events with what is expected.
 * The real platform bridge sends the calls over the in-process channel to a scripted runner, while
 * profiles come from a fake repository and time from a fake clock. Nothing moves by itself: a test
 * scripts the answers, starts an operation and then pumps the Qt loop or advances the clock. Held
 * answers stop an operation halfway, which is how the tests place a disconnect or a dispose inside
 * a running connect.
 */
#include "ui/features/vpn/presentation/vpn_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "native/channel/vpn_channel_contract.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/testing/event_loop.h"
#include "ui/features/vpn/platform/channel_error.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/tests/fake_runner.h"
#include "ui/features/vpn/tests/vpn_controller_test_support.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeRunner;
using testing::FakeSecureStore;
using testing::FakeVpnRepository;
using testing::pumpUntil;
using testing::RecordingAnalytics;
using testing::RunnerAnswer;
using testing::runTask;
namespace method = vpn_channel::method;

using States = std::vector<TunnelState>;

// Wires one controller to fresh fakes for each test. The members depend on those above them, so
// their order matters: the store comes before the identity, the runner before the platform that
// uses its channel end, and the controller after everything it is given.
class VpnControllerTest : public ::testing::Test {
 protected:
  // Records the state at every changed notice rather than at every change of state, so a notice
  // that repeats the same state shows up as a second entry.
  VpnControllerTest() {
    QObject::connect(&controller, &VpnController::changed,
                     [this] { seen.push_back(controller.state().tunnelState); });
  }

  // Brings the controller to connected and then forgets how it got there, so later counts start at
  // zero. The caller must have set the runner to report "connected" first. The repository's calls
  // are not cleared: the profile request of this connect still counts as one afterwards.
  void connectAndSettle() {
    runTask(controller.connect());
    ASSERT_EQ(controller.state().tunnelState, TunnelState::connected);
    seen.clear();
    runner.clearCalls();
    analytics.events.clear();
  }

  // Moves the fake clock and lets everything that became due run to its end.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    settle();
  }

  // The first drain lets posted work begin, because an operation that has not started would look
  // like none in flight. The second delivers what the finished operation left queued, such as late
  // replies.
  void settle() {
    testing::drainEvents();
    ASSERT_TRUE(pumpUntil([this] { return !controller.operationInFlight(); }));
    testing::drainEvents();
  }

  FakeRunner runner;
  FakeSecureStore store;
  FakeClock clock;
  InstallationIdentity identity{store};
  RecordingAnalytics analytics{store, identity, clock};
  FakeVpnRepository repository{clock};
  WindowsVpnPlatform platform{runner.appEnd(), store};
  VpnController controller{"token-1",  "HK",     platform,  "香港",
                           repository, identity, analytics, clock};
  States seen;
};

TEST_F(VpnControllerTest, AConnectPassesItsStepsAndStartsKeepingTheConnection) {
  // Queued for a single read; a further one would get the fake's default, "idle". The connect
  // therefore has to read the state exactly once to end up connected.
  runner.queue(method::kGetTunnelState, RunnerAnswer::ok("connected"));
  runTask(controller.connect());

  EXPECT_EQ(seen, (States{TunnelState::requestingPermission, TunnelState::issuingConfig,
                          TunnelState::connecting, TunnelState::connected}));
  // The state read comes after the connect call: success is what the runner then reports, not the
  // mere fact that the connect call returned.
  EXPECT_EQ(runner.methods(),
            (std::vector<std::string>{method::kPrepareVpn, method::kConnectReality,
                                      method::kGetTunnelState}));
  ASSERT_EQ(repository.calls.size(), 1u);
  EXPECT_EQ(repository.calls[0].accessToken, "token-1");
  EXPECT_EQ(repository.calls[0].countryCode, "HK");
  // The device id sent with the request is the one kept in the store, so later requests from this
  // installation can carry the same id.
  EXPECT_EQ(repository.calls[0].deviceId, store.value(InstallationIdentity::kStoreKey));
  EXPECT_TRUE(controller.autoReconnect());
  EXPECT_FALSE(controller.state().error.has_value());
  EXPECT_EQ(analytics.events, (std::vector<QString>{"connection_success"}));
  EXPECT_EQ(analytics.tokens.front(), QString("token-1"));
  EXPECT_EQ(clock.pendingTimers(), 1);  // the monitor
}

TEST_F(VpnControllerTest, AConnectWhileConnectedOrConnectingDoesNothing) {
  runner.reportState("connected");
  // The held reply freezes the first connect in its connecting phase. The task runs without being
  // awaited, so pumping the loop is enough to get it there.
  runner.queue(method::kConnectReality, RunnerAnswer::hold());
  auto first = controller.connect();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(method::kConnectReality) == 1; }));
  runTask(controller.connect());  // while connecting
  runner.release(method::kConnectReality);
  runTask(std::move(first));
  runTask(controller.connect());  // while connected
  // One prepare for three connect() calls: the two refused ones end before their first step, and
  // their tasks still complete normally.
  EXPECT_EQ(runner.count(method::kPrepareVpn), 1);
  EXPECT_EQ(repository.calls.size(), 1u);
}

// A connect call that succeeds but leaves the runner idle is no error. The controller shows the
// reported state, and without auto-reconnect it starts no monitor, hence no pending timer.
TEST_F(VpnControllerTest, AReportedStateOtherThanConnectedIsTakenWithoutAutoReconnect) {
  runner.reportState("idle");
  runTask(controller.connect());
  EXPECT_EQ(controller.state().tunnelState, TunnelState::idle);
  EXPECT_FALSE(controller.autoReconnect());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// A repository torn down mid-request cancels the connect: its awaiter sees that, and the tunnel
// shows no error and reports no failure.
TEST_F(VpnControllerTest, ACancelledIssueReachesTheAwaiterInsteadOfTheErrorState) {
  // Makes the next profile request throw. Cancellation is kept apart from the failures of the next
  // test, which are caught and turned into an error state.
  repository.failures.push_back(std::make_exception_ptr(OperationCancelled()));
  EXPECT_THROW(runTask(controller.connect()), OperationCancelled);
  EXPECT_FALSE(controller.state().error.has_value());
  EXPECT_NE(controller.state().tunnelState, TunnelState::error);
  EXPECT_TRUE(analytics.events.empty());
  EXPECT_FALSE(controller.operationInFlight());  // nothing is left waiting on it
}

TEST_F(VpnControllerTest, FailuresOfAConnectEndInTheStateWithTheirOwnMessages) {
  // The stray spaces are deliberate: the shown message is the trimmed text, with the details added
  // on a second line.
  runner.queue(method::kConnectReality,
               RunnerAnswer::fail("mihomo_start_failed", " mihomo exited early. ", "exit code 1"));
  runTask(controller.connect());
  ASSERT_EQ(controller.state().tunnelState, TunnelState::error);
  const AppException& error = *controller.state().error;
  EXPECT_EQ(error.type(), AppExceptionType::unexpected);
  EXPECT_EQ(error.message(), "mihomo exited early.\nexit code 1");
  // The original channel error stays reachable as the cause, so its code survives although the
  // shown type is just "unexpected". A cause of another type would escape the catch and fail the
  // test.
  try {
    std::rethrow_exception(error.cause());
  } catch (const ChannelError& cause) {
    EXPECT_EQ(cause.code(), "mihomo_start_failed");
  }
  EXPECT_EQ(analytics.events, (std::vector<QString>{"connection_failure"}));
  EXPECT_FALSE(controller.autoReconnect());
  EXPECT_FALSE(controller.operationInFlight());

  // A profile failure keeps the repository's type and message.
  repository.failures.push_back(
      std::make_exception_ptr(AppException(AppExceptionType::api, "device limit reached", 403)));
  // Starts from the error state, which does not block a new connect. This one stops at the profile
  // request, so the count of runner connects stays at the 1 of the first attempt.
  runTask(controller.connect());
  EXPECT_EQ(controller.state().error->type(), AppExceptionType::api);
  EXPECT_EQ(controller.state().error->message(), "device limit reached");
  EXPECT_EQ(runner.count(method::kConnectReality), 1);
  // One failure event per failed connect.
  EXPECT_EQ(analytics.events, (std::vector<QString>{"connection_failure", "connection_failure"}));
}

TEST_F(VpnControllerTest, DisconnectWhileTheProfileIsFetchedNeverAsksTheRunnerToConnect) {
  // Keeps the profile request open until releaseOne(), so the disconnect falls between the
  // permission step and the connect call.
  repository.hold = true;
  auto connecting = controller.connect();
  ASSERT_TRUE(pumpUntil([&] { return repository.held.size() == 1; }));
  auto disconnecting = controller.disconnect();
  repository.releaseOne();
  runTask(std::move(connecting));
  runTask(std::move(disconnecting));

  // The profile does arrive after the disconnect, but the connect notices that it was overtaken
  // and stops before handing it to the runner. With nothing to undo, one disconnect call is
  // enough.
  EXPECT_EQ(runner.count(method::kConnectReality), 0);
  EXPECT_EQ(runner.count(method::kDisconnectTunnel), 1);
  // Idle appears twice, once before disconnecting and once when the disconnect is done; connecting
  // is absent because that step was not reached.
  EXPECT_EQ(seen, (States{TunnelState::requestingPermission, TunnelState::issuingConfig,
                          TunnelState::idle, TunnelState::disconnecting, TunnelState::idle}));
  EXPECT_FALSE(controller.autoReconnect());
}

TEST_F(VpnControllerTest, DisconnectAfterTheRunnerWasAskedToConnectDisconnectsTwice) {
  runner.reportState("connected");
  runner.queue(method::kConnectReality, RunnerAnswer::hold());
  auto connecting = controller.connect();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(method::kConnectReality) == 1; }));
  auto disconnecting = controller.disconnect();
  // Must come before the release: state reads that follow the late connect reply then find the
  // tunnel down, as after a real disconnect.
  runner.reportState("idle");
  runner.release(method::kConnectReality);
  runTask(std::move(connecting));
  runTask(std::move(disconnecting));

  EXPECT_EQ(runner.count(method::kDisconnectTunnel), 2);
  EXPECT_EQ(controller.state().tunnelState, TunnelState::idle);
  EXPECT_FALSE(controller.autoReconnect());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// Uses no fixture, because each case needs its own runner, clock and controller; shared ones would
// carry call counts and state from one phase into the next.
TEST(VpnControllerDisconnectTest, DisconnectDuringEachPhaseOfAConnect) {
  // The runner is asked to disconnect once by disconnect(), and once more by the clean-up when
  // the connect had already asked it to connect.
  struct Case {
    const char* heldMethod;  // nullptr: the profile request is held
    int disconnects;
  };
  // Listed in the order in which a connect passes its steps. The expected count changes at
  // kConnectReality: from the moment that call is sent a tunnel may come up, even if its reply is
  // still outstanding.
  const std::vector<Case> cases = {{method::kPrepareVpn, 1},
                                   {nullptr, 1},
                                   {method::kConnectReality, 2},
                                   {method::kGetTunnelState, 2}};
  for (const Case& c : cases) {
    // Names the phase in failure messages. The null entry needs a text of its own, as a null
    // pointer cannot be printed as a string.
    SCOPED_TRACE(c.heldMethod ? c.heldMethod : "issueConfig");
    FakeRunner runner;
    FakeSecureStore store;
    FakeClock clock;
    InstallationIdentity identity{store};
    RecordingAnalytics analytics{store, identity, clock};
    FakeVpnRepository repository{clock};
    WindowsVpnPlatform platform{runner.appEnd(), store};
    VpnController controller{"token-1",  "HK",     platform,  "香港",
                             repository, identity, analytics, clock};
    // The default for state reads. For the last case the queued hold takes precedence over it, so
    // the first read is the one that gets stuck.
    runner.reportState("connected");
    if (c.heldMethod) {
      runner.queue(c.heldMethod, RunnerAnswer::hold());
    } else {
      repository.hold = true;
    }
    auto connecting = controller.connect();
    ASSERT_TRUE(pumpUntil([&] {
      return c.heldMethod ? runner.heldCount(c.heldMethod) == 1 : repository.held.size() == 1;
    }));
    auto disconnecting = controller.disconnect();
    runner.reportState("idle");
    if (c.heldMethod) {
      // A held state read is answered "connected", the most tempting late answer: the overtaken
      // connect must not take it as its success. Comparing through std::string compares the
      // characters; two char pointers would compare addresses.
      runner.release(c.heldMethod, c.heldMethod == std::string(method::kGetTunnelState)
                                       ? RunnerAnswer::ok("connected")
                                       : RunnerAnswer::ok());
    } else {
      repository.releaseOne();
    }
    runTask(std::move(connecting));
    runTask(std::move(disconnecting));
    // Whatever the phase, the end is the same: idle, no auto-reconnect and no timer left that
    // could bring the tunnel back.
    EXPECT_EQ(runner.count(method::kDisconnectTunnel), c.disconnects);
    EXPECT_EQ(controller.state().tunnelState, TunnelState::idle);
    EXPECT_FALSE(controller.autoReconnect());
    EXPECT_EQ(clock.pendingTimers(), 0);
  }
}

TEST_F(VpnControllerTest, ThreeUnhealthyChecksThirtySecondsApartReconnectWithTheSameProfile) {
  runner.reportState("connected");
  connectAndSettle();
  // Set as the default rather than queued, so the answer stays unhealthy however many checks are
  // made.
  runner.setDefault(method::kCheckTunnelHealth, RunnerAnswer::ok(false));

  advance(15s);  // monitor tick: the first check is not due before 30 s
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 0);
  advance(15s);
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 1);
  advance(15s);  // 45 s: not due
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 1);
  advance(15s);
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 2);
  EXPECT_EQ(runner.count(method::kConnectReality), 0);
  // Passes the ticks at 75 s and 90 s; the check is due at the second. Checks at 30, 60 and 90 s
  // make three failures in a row, and the third starts the reconnect within this same step.
  advance(30s);
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 3);

  // The reconnect first takes down the unhealthy tunnel and then connects again. Its counts start
  // from zero because connectAndSettle cleared the calls.
  EXPECT_EQ(runner.count(method::kDisconnectTunnel), 1);
  EXPECT_EQ(runner.count(method::kConnectReality), 1);
  EXPECT_EQ(repository.calls.size(), 1u);           // no second profile request
  EXPECT_EQ(runner.count(method::kPrepareVpn), 0);  // nor a prepare
  EXPECT_EQ(controller.state().tunnelState, TunnelState::connected);
  EXPECT_FALSE(controller.state().isReconnecting);
}

TEST_F(VpnControllerTest, TheReconnectSendsTheIdenticalConnectMap) {
  runner.reportState("connected");
  // Connects directly instead of through connectAndSettle, which would clear the recorded
  // arguments needed for the comparison.
  runTask(controller.connect());
  EncodableValue original;
  for (const auto& call : runner.calls())
    if (call.method == method::kConnectReality) original = call.arguments;
  runner.reportState("idle");  // the tunnel is lost
  runTask(controller.refreshTunnelState());
  // The reconnect runs inside the refresh; the runner reports connected again afterwards.
  EXPECT_EQ(runner.count(method::kConnectReality), 2);
  // The last recorded call is the state read that follows a connect, so the reconnect's own call
  // stands just before it.
  EXPECT_EQ(runner.calls()[runner.calls().size() - 2].arguments, original);
  EXPECT_EQ(repository.calls.size(), 1u);
}

TEST_F(VpnControllerTest, AHealthyAnswerOrAFailedCallResetsOrCountsTheFailures) {
  runner.reportState("connected");
  connectAndSettle();
  // false, false, true, then a failing call, false: four unhealthy answers but never three in a
  // row until the last.
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok(false));
  // The run of failures goes 1, 2, 0, 1, 2, 3 over the six answers. An error reply and a missing
  // method count like a false, and a single true starts the count again.
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok(false));
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok(true));
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::fail("vpn_busy", "busy"));
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::ok(false));
  runner.queue(method::kCheckTunnelHealth, RunnerAnswer::notImplemented());
  // Steps of 30 s match the spacing of the checks, so each step uses up one queued answer.
  for (int i = 0; i < 5; ++i) advance(30s);
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 5);
  EXPECT_EQ(runner.count(method::kConnectReality), 0);
  advance(30s);  // the third unhealthy one in a row
  EXPECT_EQ(runner.count(method::kCheckTunnelHealth), 6);
  EXPECT_EQ(runner.count(method::kConnectReality), 1);
}

TEST_F(VpnControllerTest, FailedReconnectsBackOffAndASuccessResetsTheWait) {
  runner.reportState("connected");
  connectAndSettle();
  runner.reportState("idle");
  // With the runner idle and each connect failing, a refresh finds the tunnel lost again and
  // again; the wait alone decides when a new attempt is made.
  runner.setDefault(method::kConnectReality, RunnerAnswer::fail("mihomo_start_failed", "failed"));

  std::vector<int> attemptTimes;
  // Walks the clock second by second with a refresh in each, like a page that polls. It notes the
  // second, counted from 1 within this run, in which the number of connect calls rose.
  auto attemptsAt = [&](int seconds) {
    int count = runner.count(method::kConnectReality);
    for (int t = 0; t < seconds; ++t) {
      advance(1s);
      runTask(controller.refreshTunnelState());
      settle();
      const int now = runner.count(method::kConnectReality);
      if (now != count) attemptTimes.push_back(t + 1);
      count = now;
    }
  };
  attemptsAt(200);  // attempts at 1, 6, 16, 36, 76, 136 and 196 s
  std::vector<int> gaps;
  for (size_t i = 1; i < attemptTimes.size(); ++i)
    gaps.push_back(attemptTimes[i] - attemptTimes[i - 1]);
  // Seven attempts give six waits. They double from 5 s to 40 s, and the next doubling, 80 s, is
  // cut to 60 s, where the wait stays.
  ASSERT_EQ(gaps.size(), 6u);
  EXPECT_EQ(std::vector<int>(gaps.begin(), gaps.begin() + 6),
            (std::vector<int>{5, 10, 20, 40, 60, 60}));
  EXPECT_EQ(controller.state().tunnelState, TunnelState::idle);  // the refresh took the runner's
  EXPECT_TRUE(controller.autoReconnect());
  EXPECT_EQ(repository.calls.size(), 1u);

  // A reconnect that works resets the wait: the next failure waits 5 s again.
  runner.setDefault(method::kConnectReality, RunnerAnswer::ok());
  // Runs before the connect is answered, so the state read after it already finds "connected".
  // Without this the runner would still say idle, and the attempt would not count as a success.
  runner.onCall = [&](const std::string& name) {
    if (name == method::kConnectReality) runner.reportState("connected");
  };
  attemptTimes.clear();
  // The last attempt was at 196 s and the next is due 60 s later, at 256 s. That is 56 s into this
  // run, which starts at 200 s, so 61 s covers exactly one attempt.
  attemptsAt(61);
  ASSERT_EQ(attemptTimes.size(), 1u);
  ASSERT_EQ(controller.state().tunnelState, TunnelState::connected);
  // Otherwise the hook would report "connected" on the next attempt too and hide the failure being
  // tested.
  runner.onCall = nullptr;
  runner.reportState("idle");
  runner.setDefault(method::kConnectReality, RunnerAnswer::fail("mihomo_start_failed", "failed"));
  attemptTimes.clear();
  // Eight seconds hold the immediate attempt after the loss and one more after 5 s. Had the wait
  // stayed at 60 s, the second would be missing.
  attemptsAt(8);
  ASSERT_EQ(attemptTimes.size(), 2u);
  EXPECT_EQ(attemptTimes[1] - attemptTimes[0], 5);
}

TEST_F(VpnControllerTest, AFailedRecoveryShowsWaitingToReconnect) {
  runner.reportState("connected");
  connectAndSettle();
  // The reconnect call itself succeeds, yet the state read after it still says error. The
  // controller treats this as a failed recovery and keeps trying.
  runner.reportState("error");
  runner.setDefault(method::kConnectReality, RunnerAnswer::ok());  // connects, but the state stays
  runTask(controller.refreshTunnelState());
  ASSERT_EQ(controller.state().tunnelState, TunnelState::error);
  EXPECT_TRUE(controller.state().isReconnecting);
  EXPECT_EQ(controller.state().error->message(), "Waiting to reconnect.");
  // Waiting does not count as busy although a reconnect is pending, so the user can still
  // disconnect and end the attempts.
  EXPECT_FALSE(controller.state().isBusy());
  EXPECT_TRUE(controller.state().canDisconnect());
}

TEST_F(VpnControllerTest, RefreshesTakeTheRunnersStateAndReconnectOnlyWithAutoReconnect) {
  // The same "connecting" is read in two ways. Here no connect was made by this controller, so it
  // means a busy tunnel; further down, with auto-reconnect on, it means a reconnect the user may
  // interrupt.
  runner.reportState("connecting");
  runTask(controller.refreshTunnelState());
  EXPECT_EQ(controller.state().tunnelState, TunnelState::connecting);
  EXPECT_FALSE(controller.state().isReconnecting);
  EXPECT_TRUE(controller.state().isBusy());
  runTask(controller.connect());  // busy: refused
  EXPECT_EQ(runner.count(method::kPrepareVpn), 0);

  // Leaves the busy state first, since connectAndSettle would otherwise be refused like the
  // connect above.
  runner.reportState("idle");
  runTask(controller.refreshTunnelState());
  runner.reportState("connected");
  connectAndSettle();
  runner.reportState("connecting");
  runTask(controller.refreshTunnelState());
  EXPECT_TRUE(controller.state().isReconnecting);
  EXPECT_FALSE(controller.state().isBusy());
  EXPECT_TRUE(controller.state().canDisconnect());
  // A tunnel that is connecting is not lost, so the refresh leaves it to the runner and sends no
  // connect of its own.
  EXPECT_EQ(runner.count(method::kConnectReality), 0);

  // With auto-reconnect off, the same idle report that would start a reconnect is simply shown.
  controller.cancelAutoReconnect();
  runner.reportState("idle");
  runTask(controller.refreshTunnelState());
  EXPECT_EQ(controller.state().tunnelState, TunnelState::idle);
  EXPECT_EQ(runner.count(method::kConnectReality), 0);
}

// The home flow refreshes every 2 s and redraws its page on every notice.
TEST_F(VpnControllerTest, ARefreshThatFindsTheSameStateNotifiesNobody) {
  runner.reportState("connected");
  connectAndSettle();
  for (int i = 0; i < 3; ++i) runTask(controller.refreshTunnelState());
  EXPECT_TRUE(seen.empty());

  // Two refreshes but one notice: the first changes the state, the second finds it unchanged.
  runner.reportState("connecting");
  runTask(controller.refreshTunnelState());
  runTask(controller.refreshTunnelState());
  EXPECT_EQ(seen, States{TunnelState::connecting});
  EXPECT_TRUE(controller.state().isReconnecting);

  // A shown error is cleared by the next refresh even when the runner's state is the same.
  controller.cancelAutoReconnect();
  // Fails one state read, so bootstrap puts the controller in the error state with a message. The
  // runner then reports "error" as well: the tunnel state stays equal and the removed message is
  // the reason for the notice.
  runner.queue(method::kGetTunnelState, RunnerAnswer::fail("vpn_busy", "busy"));
  runTask(controller.bootstrap());
  ASSERT_TRUE(controller.state().error);
  seen.clear();
  runner.reportState("error");
  runTask(controller.refreshTunnelState());
  EXPECT_EQ(seen, States{TunnelState::error});
  EXPECT_FALSE(controller.state().error);
}

TEST_F(VpnControllerTest, AnalyticsForADirectLossButNotForAUsersDisconnect) {
  runner.reportState("connected");
  connectAndSettle();
  // Makes the loss final. With auto-reconnect on, the refresh would try to connect again instead
  // of just taking the idle state.
  controller.cancelAutoReconnect();
  runner.reportState("idle");
  runTask(controller.refreshTunnelState());
  EXPECT_EQ(analytics.events, (std::vector<QString>{"connection_disconnect"}));

  analytics.events.clear();
  runner.reportState("connected");
  runTask(controller.connect());
  // Drops the event of the successful connect, so the list shows what the disconnect alone adds.
  analytics.events.clear();
  runner.reportState("idle");
  runTask(controller.disconnect());
  // The state goes from connected to idle as in the loss above, but the user asked for it, so no
  // disconnect event is sent.
  EXPECT_EQ(seen.back(), TunnelState::idle);
  EXPECT_TRUE(analytics.events.empty());
}

TEST_F(VpnControllerTest, AfterDisposeNothingChangesEvenWhenTheRunnerAnswersLater) {
  runner.reportState("connected");
  runner.queue(method::kConnectReality, RunnerAnswer::hold());
  auto connecting = controller.connect();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(method::kConnectReality) == 1; }));
  seen.clear();
  analytics.events.clear();
  // Disposes between the connect call and its reply. What was recorded before is cleared above, so
  // anything seen later comes from work that outlived the dispose.
  controller.dispose();
  runner.release(method::kConnectReality);
  runTask(std::move(connecting));
  testing::drainEvents();

  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(analytics.events.empty());
  // The state stays frozen as it was at the dispose, even though the connect went on to its end.
  EXPECT_EQ(controller.state().tunnelState, TunnelState::connecting);
  // The stale connect had asked the runner to connect: its clean-up disconnects.
  EXPECT_EQ(runner.count(method::kDisconnectTunnel), 1);
  EXPECT_FALSE(controller.autoReconnect());
  EXPECT_EQ(clock.pendingTimers(), 0);
  // A connect after the dispose completes without doing anything: the single prepare is still that
  // of the first connect.
  runTask(controller.connect());
  EXPECT_EQ(runner.count(method::kPrepareVpn), 1);
}

TEST_F(VpnControllerTest, BootstrapTakesTheStateOrShowsItsFallback) {
  runner.reportState("connected");
  runTask(controller.bootstrap());
  EXPECT_EQ(controller.state().tunnelState, TunnelState::connected);
  // A tunnel that was already up is shown as connected, but the controller holds no profile
  // request of its own for it and does not switch auto-reconnect on.
  EXPECT_FALSE(controller.autoReconnect());

  runner.queue(method::kGetTunnelState, RunnerAnswer::notImplemented());
  runTask(controller.bootstrap());
  EXPECT_EQ(controller.state().tunnelState, TunnelState::error);
  EXPECT_EQ(controller.state().error->message(), "Unable to read the VPN tunnel state.");

  // State names are matched with their case, so the capital letter makes this an unknown state;
  // the message quotes the text as received.
  runner.queue(method::kGetTunnelState, RunnerAnswer::ok("Connected"));
  runTask(controller.bootstrap());
  EXPECT_EQ(controller.state().error->message(), "Unsupported tunnel state: Connected");
}

TEST(VpnControllerStateTest, CopyWithKeepsTheCountryAndAlwaysReplacesTheError) {
  VpnControllerState state{"HK", "香港", TunnelState::error,
                           AppException(AppExceptionType::network, "x"), true};
  // Fields left out of the argument keep their values, as isReconnecting does here, except the
  // error: leaving it out clears it. Code that wants to keep a shown error must pass it again.
  const VpnControllerState next = state.copyWith({.tunnelState = TunnelState::idle});
  EXPECT_EQ(next.countryCode, "HK");
  EXPECT_EQ(next.countryName, "香港");
  EXPECT_TRUE(next.isReconnecting);
  EXPECT_FALSE(next.error.has_value());
  EXPECT_EQ(next.tunnelState, TunnelState::idle);
}

}  // namespace
}  // namespace ferrowyn::ui
