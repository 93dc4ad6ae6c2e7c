// The quick connect, the disconnects, the refresh, the lifecycle, the tray calls and the mode
// controls of the home flow, with the real pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/features/countries/presentation/country_row.h"
#include "ui/features/countries/presentation/country_selection_screen.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/testing/keyboard_probe.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::pumpUntil;
using testing::RunnerAnswer;

// Drives the home flow through its real pages against a scripted server, a runner double and a
// clock the test moves. A tap on the orb or a call from the tray starts a countdown, during which
// the session is refreshed; then a controller fetches the profile and asks the runner to connect.
// Without a controller the flow reads and disconnects the tunnel through the runner itself. Tests
// wait with pumpUntil() for a state to arrive, and drain events before checking that something did
// not happen. Failures are recognised by this prefix, which the error code and a closing bracket
// follow.
const QString kFailurePrefix = QStringLiteral("连接失败（错误码：");

// The fixture's flow, server and runner are shared within one test. Tests that loop over cases
// build a separate HomeFlowFixture for each, so that counts and messages do not carry over.
class QuickConnectTest : public testing::HomeFlowTest {
 protected:
  int calls(const char* name) const { return runner.count(name); }
  // Picks the connect failures out of the messages shown so far; an empty list means that none was
  // shown.
  QStringList failures() const { return messages.filter(kFailurePrefix); }
};

TEST_F(QuickConnectTest, TheOrbCountsDownWhileTheSessionRefreshesThenConnects) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  ASSERT_EQ(f.homeTunnelState(), TunnelState::idle);
  // Taken after the flow has opened and settled on idle, so that the comparison below covers the
  // tick alone.
  const int statesBefore = calls(testing::method::kGetTunnelState);

  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  // The countdown already counts as connecting for the flow and for the page, although no
  // controller exists to report a state.
  EXPECT_EQ(f.homeTunnelState(), TunnelState::connecting);
  EXPECT_EQ(home()->inputs().tunnelState, TunnelState::connecting);
  EXPECT_TRUE(home()->inputs().preparing);
  EXPECT_EQ(f.state().connectingRegionCode, QStringLiteral("HK"));
  // The refresh runs during the countdown; no controller exists yet.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/me") == 1; }));
  EXPECT_EQ(f.controller(), nullptr);
  // Navigation and the modes wait; the 2 s tick skips.
  EXPECT_FALSE(f.shell()->fields().onNavigate);
  EXPECT_FALSE(f.shell()->fields().onRoutingModeChanged);
  tick();
  EXPECT_EQ(calls(testing::method::kGetTunnelState), statesBefore);
  // A second tap during the countdown changes nothing.
  QTest::mouseClick(home()->orb(), Qt::LeftButton, {}, home()->orb()->drawingRect().center());

  clock.advance(1s);
  // The tick above moved the clock too: starting from 3, that tick and this second together leave
  // 1. One more second ends the countdown.
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 1; }));
  EXPECT_EQ(f.controller(), nullptr);
  clock.advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
  // The runner's state can arrive before the quick connect has finished; the controller and the
  // cleared countdown are checked after its end.
  ASSERT_TRUE(waitForQuickConnectEnd());

  ASSERT_NE(f.controller(), nullptr);
  EXPECT_EQ(f.controller()->state().countryCode, QStringLiteral("HK"));
  EXPECT_EQ(f.controller()->state().countryName, QStringLiteral("香港"));
  // One connect and one issued profile also show that the second tap did not start a quick connect
  // of its own.
  EXPECT_EQ(calls(testing::method::kConnectReality), 1);
  EXPECT_EQ(server.countOf("POST", "/api/v1/config/issue"), 1);
  EXPECT_EQ(f.state().countdown, std::nullopt);
  EXPECT_FALSE(f.state().preparing);
  EXPECT_EQ(home()->inputs().tunnelState, TunnelState::connected);
  EXPECT_TRUE(failures().isEmpty()) << failures().join('\n').toStdString();
  // Connected: navigation is back, the modes stay locked.
  EXPECT_TRUE(f.shell()->fields().onNavigate);
  // An empty callback in the shell's fields stands for a locked control. The modes stay locked as
  // long as the tunnel is up, while navigation has its callback back.
  EXPECT_FALSE(f.shell()->fields().onRoutingModeChanged);
  EXPECT_FALSE(f.shell()->fields().onCaptureModeChanged);
}

// The disconnect drops the controller and ends on the home step. The next tap therefore starts
// from 3 again, with no controller until that countdown is over.
TEST_F(QuickConnectTest, ATapWhileConnectedDisconnectsAndTheNextOneCountsDownAgain) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  connectThroughOrb();
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.controller() == nullptr; }));
  EXPECT_EQ(calls(testing::method::kDisconnectTunnel), 1);
  // The controller may be gone before the disconnecting flag clears, so the flag is waited for
  // separately before the tunnel state is read.
  ASSERT_TRUE(pumpUntil([&] { return !f.state().disconnecting; }));
  EXPECT_EQ(f.homeTunnelState(), TunnelState::idle);
  EXPECT_EQ(f.state().step, HomeFlowStep::countries);

  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  EXPECT_EQ(f.controller(), nullptr);
}

// Space on the orb connects and the next Space disconnects: the keyboard stays on the orb while
// it shows each next state, and reaches nothing else on the way.
TEST_F(QuickConnectTest, TheKeyboardStaysOnTheOrbThroughAConnectAndADisconnect) {
  installKeyboardOwner();
  signIn();
  AuthenticatedHomeFlow& f = open();
  navigator.activateWindow();
  // Qt reports a focus widget for the active window. Without this wait the focus checks below
  // could see null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
  ConnectOrb* orb = home()->orb();
  orb->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), orb);

  // The key goes to whatever holds the focus, not straight to the orb. If the focus had moved, the
  // key would act on the wrong widget and the test would notice.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  // The orb refuses taps while it counts down but must not be disabled as a widget, since Qt takes
  // the focus away from a disabled one.
  EXPECT_FALSE(orb->isTapEnabled());
  EXPECT_EQ(QApplication::focusWidget(), orb) << "counting down";
  runCountdown();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
  ASSERT_TRUE(waitForQuickConnectEnd());
  // The page must keep the same orb object; a rebuilt one would not have the focus.
  ASSERT_EQ(home()->orb(), orb);
  EXPECT_EQ(QApplication::focusWidget(), orb) << "connected";

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_TRUE(pumpUntil([&] { return calls(testing::method::kDisconnectTunnel) == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return !f.state().disconnecting; }));
  EXPECT_EQ(f.homeTunnelState(), TunnelState::idle);
  EXPECT_NE(home(), nullptr) << "the plans page opened instead";
  EXPECT_EQ(QApplication::focusWidget(), orb) << "disconnected";
}

// The runner is connected before the flow opens, so the flow finds a tunnel it did not start. It
// has no controller for it, and the tap goes to the runner as one disconnect without a connect.
TEST_F(QuickConnectTest, ATunnelFromAnEarlierRunIsShownAndDisconnectedThroughTheRunner) {
  runner.reportState(vpn_channel::kStateConnected);
  signIn();
  AuthenticatedHomeFlow& f = open();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::idle; }));
  EXPECT_EQ(calls(testing::method::kDisconnectTunnel), 1);
  EXPECT_EQ(calls(testing::method::kConnectReality), 0);
  EXPECT_EQ(f.controller(), nullptr);
  EXPECT_FALSE(f.state().disconnecting);
}

// The first case connects through the orb and has a controller; the second finds a tunnel already
// up and has none. Both must show the runner's code, leave the disconnecting state and keep what
// they had.
TEST_F(QuickConnectTest, AFailedDisconnectFromTheOrbIsShownAndNothingIsForgotten) {
  for (const bool withController : {true, false}) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    // Reported before open(), so that the flow finds the tunnel when it starts and needs no
    // controller for it.
    if (!withController) fixture.runner.reportState(vpn_channel::kStateConnected);
    AuthenticatedHomeFlow& f = fixture.open();
    if (withController) {
      fixture.quickConnectToItsEnd();
    }
    ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
    // Queued after the tunnel is up, so the failing answer meets the disconnect from the tap
    // below.
    fixture.runner.queue(testing::method::kDisconnectTunnel,
                         RunnerAnswer::fail("proxy_restore_failed", "settings changed"));
    fixture.tapOrb();
    ASSERT_TRUE(pumpUntil([&] { return !fixture.messages.filter(kFailurePrefix).isEmpty(); }))
        << withController;
    // The code passes through unchanged: a failure with proxy_restore_failed gives a message that
    // begins 连接失败（错误码：proxy_restore_failed）.
    EXPECT_TRUE(fixture.messages.filter(kFailurePrefix)
                    .front()
                    .startsWith(kFailurePrefix + QStringLiteral("proxy_restore_failed）")))
        << fixture.messages.join('\n').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !f.state().disconnecting; }));
    EXPECT_EQ(f.controller() != nullptr, withController);
  }
}

// Both refusals lead to the account page with a message of their own, and neither starts a
// countdown or reaches the runner.
TEST_F(QuickConnectTest, TheGuardsSendTheUserToTheAccountPage) {
  struct Case {
    const char* name;
    const char* email;  // none: not signed in
    const char* password;
    QString message;
  };
  const Case cases[] = {
      {"signed out", nullptr, nullptr, QStringLiteral("请先登录后再开启连接")},
      {"membership ended, also on the server", "expired@ferrowyn.test", "FerrowynDemo2",
       QStringLiteral("请先开通订阅")},
  };
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    // A null e-mail leaves the fixture signed out, which is the first case.
    if (c.email) fixture.signIn(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
    AuthenticatedHomeFlow& f = fixture.open();
    fixture.tapOrb();
    ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::account; })) << c.name;
    EXPECT_NE(fixture.account(), nullptr);
    EXPECT_TRUE(fixture.shownMessage(c.message)) << c.name;
    // Lets work that was already queued run, so that a countdown started by mistake would be
    // visible to the checks below.
    drainEvents();
    EXPECT_EQ(f.state().countdown, std::nullopt) << c.name;
    EXPECT_FALSE(f.state().quickConnecting) << c.name;
    EXPECT_EQ(fixture.runner.count(testing::method::kConnectReality), 0) << c.name;
  }
}

TEST_F(QuickConnectTest, AMembershipRenewedOnTheServerIsFoundByTheRefreshAndConnectsOnce) {
  signIn();
  // The client still holds an ended membership; the server knows better, slowly.
  auth.applySubscriptionSnapshot(clock.nowUtc().addDays(-1), QStringLiteral("plan-month"));
  AuthenticatedHomeFlow& f = open();
  const CurrentUser renewed =
      auth.state().user->copyWith(clock.nowUtc().addDays(30), QStringLiteral("plan-month"));
  const nlohmann::ordered_json me = {{"data", renewed.toJson()}};
  // The slow answer is good for two requests, the membership checks. The 300 ms leave time for the
  // second tap, and the quick connect's later refresh is answered by the server as usual.
  server.script({.method = "GET", .path = "/api/v1/me", .status = 200, .body = me.dump(),
                 .delay_ms = 300, .times = 2});
  tapOrb();
  // A second tap while the membership is being checked.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/me") >= 1; }));
  // This helper brings the second tap and then runs the quick connect to its end. The counts below
  // show that both taps led to one connect.
  connectThroughOrb();
  EXPECT_EQ(f.state().step, HomeFlowStep::countries);
  drainEvents();
  EXPECT_EQ(calls(testing::method::kConnectReality), 1);
  EXPECT_EQ(server.countOf("POST", "/api/v1/config/issue"), 1);
  // Two membership checks and one quick connect's own refresh: the second tap started none.
  EXPECT_EQ(server.countOf("GET", "/api/v1/me"), 3);
}

TEST_F(QuickConnectTest, ASessionThatCannotBeRefreshedStopsAfterTheCountdown) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  // Reads of the tokens start to fail after the sign-in and the opening, so the failure meets the
  // refresh of the quick connect and not the steps before it.
  store.failReads(AuthRepository::kTokensKey);
  quickConnectToItsEnd();
  EXPECT_TRUE(shownMessage(QStringLiteral(
      "连接失败（错误码：state_error）Bad state: Session is no longer valid. Please sign in "
      "again.")))
      << messages.join('\n').toStdString();
  // The controller is made after the countdown with a refreshed session. The refresh failed, so
  // there is none and the flow goes back to idle, not to an error state.
  EXPECT_EQ(f.controller(), nullptr);
  EXPECT_EQ(f.state().countdown, std::nullopt);
  EXPECT_EQ(f.homeTunnelState(), TunnelState::idle);
}

// This failure comes from the controller's own connect, so the controller stays and carries the
// error. The tunnel state then reads error, unlike after a failed session refresh.
TEST_F(QuickConnectTest, AFailedConnectShowsTheRunnersCodeAndKeepsTheController) {
  signIn();
  actLikeEngine = false;  // the runner stays idle after the failed connect
  AuthenticatedHomeFlow& f = open();
  runner.queue(testing::method::kConnectReality,
               RunnerAnswer::fail("vpn_failed", "mihomo exited (code 1)"));
  quickConnectToItsEnd();
  ASSERT_EQ(failures().size(), 1);
  EXPECT_TRUE(failures().front().startsWith(QStringLiteral("连接失败（错误码：vpn_failed）")))
      << failures().front().toStdString();
  ASSERT_NE(f.controller(), nullptr);
  EXPECT_TRUE(f.controller()->state().error);
  EXPECT_EQ(f.homeTunnelState(), TunnelState::error);

  // The next tap reads the runner's state through it first; a read that fails again keeps the
  // error, which is shown once more without a new connect.
  runner.queue(testing::method::kGetTunnelState, RunnerAnswer::fail("engine_gone", "no engine"));
  const int statesBefore = calls(testing::method::kGetTunnelState);
  tapOrb();
  // The count of messages shows the repeat: one from the connect and a second from the failed
  // read, with the connect count still at 1.
  ASSERT_TRUE(pumpUntil([&] { return failures().size() == 2; }));
  EXPECT_EQ(calls(testing::method::kGetTunnelState), statesBefore + 1);
  EXPECT_FALSE(f.state().preparing);
  drainEvents();
  EXPECT_EQ(f.state().countdown, std::nullopt);
  EXPECT_EQ(calls(testing::method::kConnectReality), 1);

  // When the read succeeds the error is gone, and the tap starts a new quick connect.
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
}

// The code shown depends on the status: a 403 appears as 403, while a 402 appears as unexpected.
// The profile is fetched before the runner is asked, so a refusal leaves the controller in place
// and the connect count at 0.
TEST_F(QuickConnectTest, ProfileRefusalsShowTheCodeTheUserCanReport) {
  struct Case {
    int status;
    QString code;
  };
  const Case cases[] = {{402, QStringLiteral("unexpected")}, {403, QStringLiteral("403")}};
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    AuthenticatedHomeFlow& f = fixture.open();
    // Scripted after open() and before the tap, ready for the profile request that follows the
    // countdown.
    fixture.server.script({.method = "POST", .path = "/api/v1/config/issue", .status = c.status,
                           .body = R"({"message":"refused here"})"});
    fixture.quickConnectToItsEnd();
    const QStringList shown = fixture.messages.filter(kFailurePrefix);
    ASSERT_EQ(shown.size(), 1) << c.status;
    EXPECT_TRUE(shown.front().startsWith(kFailurePrefix + c.code + QStringLiteral("）")))
        << shown.front().toStdString();
    EXPECT_NE(f.controller(), nullptr);
    EXPECT_EQ(fixture.runner.count(testing::method::kConnectReality), 0);
  }
}

// An answered connect is not taken as proof of a tunnel. The runner must also report connected, or
// the quick connect ends with a state_error while its controller stays.
TEST_F(QuickConnectTest, AConnectThatEndsWithoutATunnelSaysSo) {
  actLikeEngine = false;  // the runner answers the connect but never reports connected
  signIn();
  AuthenticatedHomeFlow& f = open();
  quickConnectToItsEnd();
  EXPECT_TRUE(shownMessage(
      QStringLiteral("连接失败（错误码：state_error）Bad state: VPN tunnel did not report connected.")))
      << messages.join('\n').toStdString();
  EXPECT_NE(f.controller(), nullptr);
}

// Changes the runner's state behind the flow's back, once up and once down. The timer has to find
// the first change and the return to the foreground the second.
TEST_F(QuickConnectTest, TheTimerAndTheResumeReadTheRunnerWhileNoControllerExists) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  ASSERT_EQ(f.homeTunnelState(), TunnelState::idle);
  runner.reportState(vpn_channel::kStateConnected);  // started elsewhere
  tick();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));

  runner.reportState(vpn_channel::kStateIdle);
  // The step from not resumed to resumed triggers the read. No tick() follows, so the timer is not
  // what brings the new state here.
  rig.lifecycle.setResumed(false);
  rig.lifecycle.setResumed(true);
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::idle; }));
}

// With a controller the quit goes through it and also ends its automatic reconnect. Without one
// the runner is asked directly, even though the flow shows idle.
TEST_F(QuickConnectTest, QuittingDisconnectsThroughTheControllerOrTheRunner) {
  for (const bool withController : {true, false}) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    AuthenticatedHomeFlow& f = fixture.open();
    if (withController) {
      fixture.tapOrb();
      fixture.runCountdown();
      ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
      // Makes the later check meaningful: automatic reconnect has to be on before the quit can be
      // seen to turn it off.
      ASSERT_TRUE(f.controller()->autoReconnect());
    }
    // Detaching is the lifecycle's signal for quitting. The flow object stays alive here, so its
    // controller can still be examined.
    fixture.rig.lifecycle.detach();
    ASSERT_TRUE(pumpUntil(
        [&] { return fixture.runner.count(testing::method::kDisconnectTunnel) == 1; }))
        << withController;
    if (withController) {
      EXPECT_FALSE(f.controller()->autoReconnect());
      ASSERT_TRUE(pumpUntil([&] { return f.controller()->state().tunnelState == TunnelState::idle; }));
    }
  }
}

// The call comes in while the account page is open. The flow has to return to the home step itself
// and then count down as it does after a tap.
TEST_F(QuickConnectTest, TheTrayConnectsToTheExactPreferredCodeOnly) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  navigate(3);
  ASSERT_EQ(f.state().step, HomeFlowStep::account);

  runner.call(testing::method::kTrayConnect);
  ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
  EXPECT_EQ(f.state().step, HomeFlowStep::countries);
  runCountdown();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
  ASSERT_TRUE(waitForQuickConnectEnd());
  EXPECT_EQ(f.controller()->state().countryCode, QStringLiteral("HK"));

  // Connected: a second tray connect does nothing.
  const int listsBefore = server.countOf("GET", "/api/v1/countries");
  runner.call(testing::method::kTrayConnect);
  drainEvents();
  EXPECT_EQ(server.countOf("GET", "/api/v1/countries"), listsBefore);
  EXPECT_EQ(calls(testing::method::kConnectReality), 1);
}

// The stored sg and the server's SG are equal for the home page but not for the tray. The tray
// therefore opens the country selection and starts no countdown.
TEST_F(QuickConnectTest, ALowerCaseStoredRegionLeadsTheTrayToTheCountrySelection) {
  store.values()[RegionPreferenceStore::kStoreKey] = QStringLiteral("sg");
  signIn();
  AuthenticatedHomeFlow& f = open();
  ASSERT_TRUE(pumpUntil([&] { return f.state().preferredRegionCode == QStringLiteral("sg"); }));
  // The orb's page ignores letter case.
  EXPECT_EQ(home()->selectedCountry()->code(), QStringLiteral("SG"));

  runner.call(testing::method::kTrayConnect);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countrySelection; }));
  EXPECT_NE(qobject_cast<CountrySelectionScreen*>(f.page()), nullptr);
  EXPECT_EQ(f.state().countdown, std::nullopt);
  EXPECT_EQ(calls(testing::method::kConnectReality), 0);
  // The flag must clear on this way out as well, not just after a connect.
  ASSERT_TRUE(pumpUntil([&] { return !f.state().trayConnectRunning; }));
}

TEST_F(QuickConnectTest, AFailedCountryListOfTheTrayIsShown) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  // Scripted after open(), so that it is kept for a request made from here on, the tray's own load
  // of the list.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 500,
                 .body = R"({"message":"list broke"})"});
  runner.call(testing::method::kTrayConnect);
  ASSERT_TRUE(pumpUntil([&] { return !failures().isEmpty(); }));
  // The HTTP status becomes the code, so the message begins 连接失败（错误码：500）.
  EXPECT_TRUE(failures().front().startsWith(kFailurePrefix + QStringLiteral("500）")))
      << failures().front().toStdString();
  // A failed load must end the tray's run too, or the flow would go on showing it as running.
  ASSERT_TRUE(pumpUntil([&] { return !f.state().trayConnectRunning; }));
  EXPECT_EQ(f.state().countdown, std::nullopt);
}

// Stores US behind a closed gate, picks SG on the page and then opens the gate. The late US must
// replace neither the choice in the flow nor the SG that the pick writes to the store.
TEST_F(QuickConnectTest, ThePickOfThisRunWinsOverALateStoredRegion) {
  signIn();
  store.values()[RegionPreferenceStore::kStoreKey] = QStringLiteral("US");
  regionStore.close();  // the stored choice arrives only after the pick
  AuthenticatedHomeFlow& f = open();
  navigate(1);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countrySelection; }));
  auto* selection = qobject_cast<CountrySelectionScreen*>(f.page());
  // The rows are read after loading has ended; before that the list need not hold the country
  // looked for.
  ASSERT_TRUE(pumpUntil([&] { return !selection->isLoading(); }));
  CountryRow* singapore = nullptr;
  for (CountryRow* row : selection->rows()) {
    if (row->country().code() == QStringLiteral("SG")) singapore = row;
  }
  ASSERT_NE(singapore, nullptr);
  QTest::mouseClick(singapore, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countries; }));
  EXPECT_EQ(f.state().preferredRegionCode, QStringLiteral("SG"));

  regionStore.open();
  ASSERT_TRUE(pumpUntil([&] { return store.value(RegionPreferenceStore::kStoreKey) == "SG"; }));
  // By now the held read has had its chance to arrive. The second look at the choice would show US
  // if the late value had won.
  drainEvents();
  EXPECT_EQ(f.state().preferredRegionCode, QStringLiteral("SG"));
  EXPECT_EQ(home()->selectedCountry()->code(), QStringLiteral("SG"));
}

// 美国 chosen with Space on the region page: the page goes, and the keyboard goes on to the orb
// that now connects there, without passing through the home page's top bar.
TEST_F(QuickConnectTest, ACountryChosenWithTheKeyboardHandsItToTheOrb) {
  installKeyboardOwner();
  signIn();
  AuthenticatedHomeFlow& f = open();
  navigator.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
  navigate(1);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countrySelection; }));
  auto* selection = qobject_cast<CountrySelectionScreen*>(f.page());
  ASSERT_TRUE(pumpUntil([&] { return !selection->isLoading(); }));
  CountryRow* unitedStates = nullptr;
  for (CountryRow* row : selection->rows()) {
    if (row->country().code() == QStringLiteral("US")) unitedStates = row;
  }
  ASSERT_NE(unitedStates, nullptr);
  // The focus is set before the recording starts, so the list below holds just the moves caused by
  // the key.
  unitedStates->setFocus(Qt::TabFocusReason);
  // Widgets of the region page may be deleted while the list still names them. A QPointer turns
  // null then, where a plain pointer would dangle.
  QList<QPointer<QWidget>> reached;
  const QMetaObject::Connection recording =
      QObject::connect(qApp, &QApplication::focusChanged,
                       [&](QWidget*, QWidget* now) { reached.append(QPointer<QWidget>(now)); });

  testing::tapKey(Qt::Key_Space);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countries; }));
  drainEvents();
  // Ends the recording before the results are read; the handler writes to a local list and must
  // not outlive it.
  QObject::disconnect(recording);
  EXPECT_EQ(f.state().preferredRegionCode, QStringLiteral("US"));
  ASSERT_NE(home(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), home()->orb()) << testing::focusName();
  for (const QPointer<QWidget>& now : reached) {
    // Null is allowed, since the focus may rest nowhere for a moment while the pages change. Any
    // widget other than the orb fails the test.
    EXPECT_TRUE(now.isNull() || now == home()->orb())
        << "the keyboard went through " << now->accessibleName().toStdString();
  }
}

// Stopping from the tray ends automatic reconnect although the controller stays. The tunnel's loss
// afterwards must then be shown as idle and not repaired.
TEST_F(QuickConnectTest, TunnelStoppedFromTheTrayEndsAutoReconnect) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  connectThroughOrb();
  ASSERT_TRUE(f.controller()->autoReconnect());
  runner.call(testing::method::kTunnelStopped);
  ASSERT_TRUE(pumpUntil([&] { return !f.controller()->autoReconnect(); }));
  // Reported after automatic reconnect has ended. In the other order the tick would take it for a
  // lost tunnel and reconnect.
  runner.reportState(vpn_channel::kStateIdle);  // the runner disconnected by itself
  tick();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::idle; }));
  // Leaves a forgotten reconnect more than a minute to fire; the one connect counted below is the
  // original.
  clock.advance(70s);
  drainEvents();
  EXPECT_EQ(calls(testing::method::kConnectReality), 1);
}

// Stops a reconnect in three ways while the runner still holds its connect. Once that connect is
// answered it has to be cleaned up with one disconnect. The orb adds its own, which makes 2 in
// that case and 1 in the others.
TEST_F(QuickConnectTest, StoppingDuringAReconnectCleansUpOnceAndEndsIdle) {
  enum class Stop { orb, tunnelStopped, signOut };
  struct Case {
    const char* name;
    Stop stop;
    // After the reconnect's held connect is answered: its clean-up, and the orb's own disconnect.
    int disconnectsAfterTheConnect;
  };
  const Case cases[] = {{"orb", Stop::orb, 2},
                        {"tray's tunnelStopped", Stop::tunnelStopped, 1},
                        {"sign-out", Stop::signOut, 1}};
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    AuthenticatedHomeFlow& f = fixture.open();
    fixture.connectThroughOrb();
    // The tunnel is lost; the next refresh reconnects, and the runner holds its connect.
    fixture.runner.setDefault(testing::method::kConnectReality, RunnerAnswer::hold());
    fixture.runner.reportState(vpn_channel::kStateIdle);
    fixture.tick();
    ASSERT_TRUE(pumpUntil([&] {
      return fixture.runner.heldCount(testing::method::kConnectReality) == 1;
    })) << c.name;
    // The stop may remove the controller, so the later checks go through a QPointer and accept
    // null.
    const QPointer<VpnController> controller(f.controller());
    ASSERT_TRUE(controller->state().isReconnecting) << c.name;

    switch (c.stop) {
      case Stop::orb:
        fixture.tapOrb();
        break;
      case Stop::tunnelStopped:
        fixture.runner.call(testing::method::kTunnelStopped);
        break;
      case Stop::signOut:
        fixture.openAccountPage();
        fixture.signOutFromAccountPage();
        ASSERT_TRUE(pumpUntil([&] { return !fixture.auth.state().isAuthenticated(); })) << c.name;
        break;
    }
    // The stop must have taken effect before the baseline below is read and the connect is
    // released; otherwise the reconnect could still succeed.
    ASSERT_TRUE(pumpUntil([&] { return !controller->autoReconnect(); })) << c.name;
    const int disconnectsBefore = fixture.runner.count(testing::method::kDisconnectTunnel);
    fixture.runner.release(testing::method::kConnectReality);
    // Covers both ends: the controller has been removed, or it is still there and has finished its
    // operation.
    ASSERT_TRUE(pumpUntil([&] { return !controller || !controller->operationInFlight(); }))
        << c.name;
    ASSERT_TRUE(pumpUntil([&] { return !f.state().disconnecting && !f.state().isSigningOut; }));
    EXPECT_EQ(fixture.runner.count(testing::method::kDisconnectTunnel) - disconnectsBefore,
              c.disconnectsAfterTheConnect)
        << c.name;
    EXPECT_EQ(f.homeTunnelState(), TunnelState::idle) << c.name;
    if (controller) {
      EXPECT_FALSE(controller->state().isReconnecting) << c.name;
    }
    // Nothing reconnects afterwards.
    for (int i = 0; i < 3; ++i) fixture.tick();
    // The original connect and the one reconnect make 2. A third would mean that the stop had not
    // lasted.
    EXPECT_EQ(fixture.runner.count(testing::method::kConnectReality), 2) << c.name;
  }
}

// Calls the tray at two points of a quick connect. The flow accepts the call and does nothing with
// it: no list is loaded and the quick connect goes on to its one connect.
TEST_F(QuickConnectTest, ATrayConnectDuringAQuickConnectIsIgnored) {
  enum class During { countdown, runnerConnect };
  for (const During during : {During::countdown, During::runnerConnect}) {
    const char* name = during == During::countdown ? "countdown" : "runner's connect";
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    AuthenticatedHomeFlow& f = fixture.open();
    if (during == During::runnerConnect) {
      fixture.runner.setDefault(testing::method::kConnectReality, RunnerAnswer::hold());
    }
    fixture.tapOrb();
    if (during == During::countdown) {
      ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; })) << name;
    } else {
      fixture.runCountdown();
      ASSERT_TRUE(pumpUntil([&] {
        return fixture.runner.heldCount(testing::method::kConnectReality) == 1;
      })) << name;
    }
    const int listsBefore = fixture.server.countOf("GET", "/api/v1/countries");
    const auto reply = fixture.runner.call(testing::method::kTrayConnect);
    ASSERT_TRUE(pumpUntil([&] { return *reply != testing::FakeRunner::Reply::none; })) << name;
    // Success says that the flow handled the call, not that it started a connect.
    EXPECT_EQ(*reply, testing::FakeRunner::Reply::success) << name;
    EXPECT_EQ(fixture.server.countOf("GET", "/api/v1/countries"), listsBefore) << name;
    EXPECT_FALSE(f.state().trayConnectRunning) << name;

    if (during == During::countdown) {
      // The countdown has neither restarted nor moved, so the full countdown can be run from here.
      EXPECT_EQ(f.state().countdown, 3) << name;
      fixture.runCountdown();
    } else {
      fixture.runner.release(testing::method::kConnectReality);
    }
    ASSERT_TRUE(fixture.waitForQuickConnectEnd()) << name;
    EXPECT_EQ(f.homeTunnelState(), TunnelState::connected) << name;
    EXPECT_EQ(fixture.runner.count(testing::method::kConnectReality), 1) << name;
    EXPECT_EQ(fixture.server.countOf("POST", "/api/v1/config/issue"), 1) << name;
  }
}

// Builds the flow directly with its own dependencies instead of using open(), because the platform
// must read its modes through a store that can be held back.
TEST_F(QuickConnectTest, TheModesWaitForTheirStoredValues) {
  signIn();
  testing::GatedStore slow(store);
  slow.close();
  HomeFlowDependencies deps = dependencies();
  // The factory captures the slow store by reference. That store is declared before the flow, so
  // it is destroyed after it.
  deps.platformFactory = [&] { return createDefaultVpnPlatform(runner.appEnd(), slow); };
  AuthenticatedHomeFlow f(deps);
  drainEvents();
  EXPECT_FALSE(f.state().preferencesLoaded);
  EXPECT_FALSE(f.shell()->fields().onRoutingModeChanged);
  EXPECT_FALSE(f.shell()->fields().onCaptureModeChanged);
  slow.open();
  ASSERT_TRUE(pumpUntil([&] { return f.state().preferencesLoaded; }));
  EXPECT_TRUE(f.shell()->fields().onRoutingModeChanged);
  EXPECT_TRUE(f.shell()->fields().onCaptureModeChanged);
}

TEST_F(QuickConnectTest, ModeControlsFollowTheFlowAndReportRefusals) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  ASSERT_TRUE(pumpUntil([&] { return f.state().preferencesLoaded; }));
  // Calls the field as the mode control would, and the wait then checks that the new value comes
  // back through the same fields.
  f.shell()->fields().onRoutingModeChanged(MihomoRoutingMode::global);
  ASSERT_TRUE(pumpUntil([&] { return f.shell()->fields().routingMode == MihomoRoutingMode::global; }));

  // The runner connected meanwhile (the flow has not seen it yet): the platform refuses.
  runner.reportState(vpn_channel::kStateConnected);
  f.shell()->fields().onRoutingModeChanged(MihomoRoutingMode::smart);
  ASSERT_TRUE(pumpUntil([&] { return shownMessage(QStringLiteral("无法保存连接模式，请稍后重试")); }));
  // A refused change must leave the control on the last saved value: global stays, although smart
  // was asked for.
  EXPECT_EQ(f.shell()->fields().routingMode, MihomoRoutingMode::global);

  runner.reportState(vpn_channel::kStateIdle);
  // The runner is idle again, so the refusal of the capture mode comes from the failed write and
  // not from a running tunnel.
  store.failWrites(kCaptureModeStoreKey);
  f.shell()->fields().onCaptureModeChanged(WindowsCaptureMode::tun);
  ASSERT_TRUE(pumpUntil([&] { return shownMessage(QStringLiteral("无法切换网络模式，请先断开连接")); }));
  // The write failed, so the control stays on the system proxy and does not show tun.
  EXPECT_EQ(f.shell()->fields().captureMode, WindowsCaptureMode::systemProxy);
}

}  // namespace
}  // namespace ferrowyn::ui
