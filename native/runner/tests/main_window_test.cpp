// The main window fed with window messages: a recording desktop shell, the test UI application
// and an engine over fakes. The UI application's end of the VPN channel is driven from here.
#include "native/runner/main_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "native/channel/method_channel.h"
#include "native/channel/method_result_functions.h"
#include "native/engine/tests/vpn_runtime_test_support.h"
#include "native/runner/tests/fake_desktop_shell.h"
#include "native/runner/tests/shell_test_support.h"
#include "native/runner/theme_preference.h"

namespace ferrowyn {
namespace {

using testing::FakeDesktopShell;
using testing_support::Gate;
using testing_support::ProfileArguments;
using testing_support::VpnRuntimeFixture;

// An upper limit, not a pause: qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 30000;

// Builds the window over the recording shell and plays the UI application's part on the VPN
// channel. The engine passes through the base fixture's runtime_ only on its way into the window,
// so tests have to ask window_->runtime() for it.
class MainWindowTest : public VpnRuntimeFixture {
 protected:
  MainWindowTest() {
    // Qt needs its application object before a widget is made, so this comes before Create.
    testing::App();
    Create();
  }
  ~MainWindowTest() override {
    // The channel uses the messenger of the window's engine, so it has to go before the window.
    ui_channel_.reset();
    window_.reset();
  }

  void Create(std::vector<std::string> entry_arguments = {}) {
    // Create also runs a second time in some tests. Both windows share shell_, so the old one must
    // be gone before the new one takes the shell over.
    ui_channel_.reset();
    window_.reset();
    UiProject project(FERROWYN_TEST_UI_DATA);
    project.set_entry_arguments(std::move(entry_arguments));
    window_ = std::make_unique<MainWindow>(shell_, store_, project, [this] {
      ++runtimes_made_;
      Make();
      return std::move(runtime_);  // the window owns its engine
    });
    created_ = window_->Create("Ferrowyn VPN", 10, 10, 1280, 720);
    // After a failed creation ui_channel_ stays null, so Call must not be used then.
    if (created_) {
      ui_channel_ = std::make_unique<MethodChannel>(
          &window_->view_controller()->engine()->app_messenger(), vpn_channel::kChannelName);
      ui_channel_->SetMethodCallHandler(
          [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            // Records what the window sends to the application. The handler answers with success,
            // so no call from the window is left open.
            received_.push_back(call.method_name);
            result->Success();
          });
    }
  }

  // Asks the engine directly instead of going through the channel. It needs a live runtime, so it
  // cannot be used once the window is destroyed.
  std::string State() { return std::get<std::string>(window_->runtime()->GetState().value); }

  // The fake shell's timers never fire, so this is the only heartbeat. The event loop runs
  // afterwards so that what the tick sent can reach the other end of the channel.
  void Tick() {
    shell_.Deliver(WindowMessage::Timer(kHeartbeatTimerId));
    QCoreApplication::processEvents();
  }
  void Events() { QCoreApplication::processEvents(); }

  // The UI application's call; returns whether (and how) it has been answered.
  std::shared_ptr<std::string> Call(const std::string& method,
                                    const EncodableValue& arguments = EncodableValue()) {
    // Shared with the callbacks, because the answer can come long after this method has returned,
    // or not at all. An empty string means not answered yet; an error leaves its code here.
    auto outcome = std::make_shared<std::string>();
    ui_channel_->InvokeMethod(method, arguments,
                              std::make_unique<MethodResultFunctions>(
                                  [outcome](const EncodableValue&) { *outcome = "success"; },
                                  [outcome](const std::string& code, const std::string&,
                                            const EncodableValue&) { *outcome = code; },
                                  [outcome] { *outcome = "not_implemented"; }));
    Events();
    return outcome;
  }
  // Replies of engine operations come out on a heartbeat, so waiting on the event loop alone would
  // not bring them. The condition is checked after each tick.
  bool TickUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          Tick();
          return done();
        },
        kWaitMs);
  }
  void ConnectThroughTheChannel() {
    auto outcome = Call("connectReality", ProfileArguments());
    // A failed assertion here ends only this helper; the calling test goes on.
    ASSERT_TRUE(TickUntil([&] { return !outcome->empty(); }));
    ASSERT_EQ(*outcome, "success");
  }
  // From now on a probe stops at the gate until the test opens it, and then gets a 204. The gate
  // is held by reference, so a test has to open it and let the operation finish before the gate
  // goes out of scope.
  void HoldProbes(Gate& gate) {
    https_.SetResponder([&gate](const HttpsProxyRequest&) {
      gate.Enter();
      return OsResult<uint32_t>::Ok(204);
    });
  }
  // The result refers into items, so with OpenMenu() as the argument it is valid only within the
  // same expression. An unknown id gives a static empty item, so a failed lookup still returns a
  // valid reference.
  const TrayMenuItem& Item(const std::vector<TrayMenuItem>& items, uint32_t id) {
    for (const TrayMenuItem& item : items) {
      if (item.id == id && !item.separator) return item;
    }
    static TrayMenuItem none;
    return none;
  }
  // Closes the menu without a choice and returns what it offered. The window must have opened one,
  // or menus_ could be empty here.
  std::vector<TrayMenuItem> OpenMenu() {
    shell_.ChooseFromMenu([](const std::vector<TrayMenuItem>&) { return std::nullopt; });
    return shell_.menus_.back();
  }
  void Choose(uint32_t id) {
    shell_.ChooseFromMenu([id](const std::vector<TrayMenuItem>&) { return id; });
  }

  FakeDesktopShell shell_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MethodChannel> ui_channel_;
  std::vector<std::string> received_;
  bool created_ = false;
  int runtimes_made_ = 0;
};

TEST_F(MainWindowTest, CreationAddsTheTrayStartsTheHeartbeatAndShowsOnTheFirstFrame) {
  ASSERT_TRUE(created_);
  EXPECT_EQ(shell_.title_, "Ferrowyn VPN");
  EXPECT_EQ(shell_.area_, QRect(0, 0, 1280, 720));
  EXPECT_EQ(shell_.origin_, QPoint(10, 10));
  EXPECT_EQ(shell_.timers_, (std::map<uint32_t, uint32_t>{{20, 100}}));
  EXPECT_TRUE(shell_.tray_);
  EXPECT_EQ(shell_.tooltip_, "Ferrowyn - 未连接");
  EXPECT_EQ(shell_.child_, window_->view_controller()->view()->native_window());
  EXPECT_FALSE(shell_.visible_);  // created hidden
  // Shown by the first frame, which needs the event loop to run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell_.visible_; }, kWaitMs));
  EXPECT_EQ(runtimes_made_, 1);
}

TEST_F(MainWindowTest, AnApplicationThatCannotStartCreatesNoEngine) {
  Create({"--fail-start"});
  EXPECT_FALSE(created_);
  EXPECT_EQ(runtimes_made_, 1);  // only the first window's
  EXPECT_EQ(window_->runtime(), nullptr);
}

TEST_F(MainWindowTest, TheTitleBarFollowsTheAppTheme) {
  // Writing the value alone changes nothing on screen; the window looks at it again on
  // kThemeChange. 0 gives a dark title bar and 1 a light one.
  store_.SeedDword(kPersonalizeKey, kAppsUseLightThemeValue, 0);
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kThemeChange));
  EXPECT_EQ(shell_.dark_, true);
  store_.SeedDword(kPersonalizeKey, kAppsUseLightThemeValue, 1);
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kThemeChange));
  EXPECT_EQ(shell_.dark_, false);
}

TEST_F(MainWindowTest, CloseHidesToTheTrayAndTheIconBringsTheWindowBack) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell_.visible_; }, kWaitMs));
  EXPECT_EQ(shell_.Deliver(WindowMessage::Of(WindowMessageType::kClose)), 0);
  EXPECT_TRUE(shell_.window_);
  EXPECT_FALSE(shell_.visible_);
  EXPECT_NE(window_->view_controller(), nullptr);  // the UI application keeps running
  // Restoring goes through RestoreAndRaise, which raises_ counts, so an ignored click below leaves
  // the count at 1.
  shell_.Deliver(WindowMessage::Tray(TrayMouseEvent::kLeftButtonDoubleClick));
  EXPECT_TRUE(shell_.visible_);
  EXPECT_EQ(shell_.raises_, 1);
  // A single click or a release of another button does nothing.
  shell_.Deliver(WindowMessage::Tray(TrayMouseEvent::kLeftButtonUp));
  EXPECT_EQ(shell_.raises_, 1);
  EXPECT_TRUE(shell_.menus_.empty());
}

// The base constructor has already made a window with a tray icon. The host is therefore taken
// away and a second window made, whose icon is refused. SetQuitOnClose has to follow, since it
// applies to the new window.
class MainWindowNoTrayTest : public MainWindowTest {
 protected:
  MainWindowNoTrayTest() {
    shell_.tray_host_ = false;
    Create();
    window_->SetQuitOnClose(true);
  }
};

TEST_F(MainWindowNoTrayTest, WithoutATrayIconCloseEndsTheProgram) {
  EXPECT_FALSE(window_->tray_icon_added());
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kClose));
  EXPECT_FALSE(shell_.window_);
  EXPECT_EQ(shell_.quit_, 0);
  EXPECT_EQ(window_->runtime(), nullptr);
  EXPECT_EQ(window_->view_controller(), nullptr);
}

TEST_F(MainWindowNoTrayTest, ARefusedIconIsAddedAgainAtEveryTickUntilAccepted) {
  // Earlier creations have already counted, so the test works with differences: two refused ticks
  // give adds + 2, the accepted one adds + 3, and the tick after that leaves it at adds + 3.
  const int adds = shell_.tray_adds_;
  Tick();
  Tick();
  EXPECT_EQ(shell_.tray_adds_, adds + 2);
  EXPECT_FALSE(window_->tray_icon_added());
  shell_.tray_host_ = true;
  Tick();
  EXPECT_TRUE(window_->tray_icon_added());
  EXPECT_TRUE(shell_.tray_);
  Tick();
  EXPECT_EQ(shell_.tray_adds_, adds + 3);  // modified from now on
  EXPECT_GE(shell_.tray_modifies_, 1);
  // From now on close hides.
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kClose));
  EXPECT_TRUE(shell_.window_);
}

TEST_F(MainWindowTest, TheExitRequestAndTheExitItemCloseForGoodDespiteTheTray) {
  ConnectThroughTheChannel();
  // Shows that the connect did change the user's proxy, so the check at the end has something to
  // prove.
  ASSERT_EQ(ProxyEnable(), 1u);
  window_->SetQuitOnClose(true);
  EXPECT_EQ(shell_.Deliver(WindowMessage::Of(WindowMessageType::kExitRequest)), 0);
  EXPECT_TRUE(window_->quitting());
  EXPECT_TRUE(shell_.window_);  // the close is posted, not run inside
  // The posted close now runs. Since the window is already quitting, it destroys the window
  // instead of hiding it.
  shell_.PumpPosted();
  EXPECT_FALSE(shell_.window_);
  EXPECT_FALSE(shell_.tray_);
  EXPECT_TRUE(shell_.timers_.empty());
  EXPECT_EQ(shell_.quit_, 0);
  // The engine disconnected on the way out: the user's proxy is back.
  EXPECT_EQ(ProxyEnable(), 0u);
  EXPECT_EQ(ProxyServer(), testing_support::kUserProxyServer);
}

TEST_F(MainWindowTest, TheExitItemEndsTheProgram) {
  window_->SetQuitOnClose(true);
  Choose(kTrayExitItem);
  EXPECT_TRUE(window_->quitting());
  shell_.PumpPosted();
  EXPECT_FALSE(shell_.window_);
  EXPECT_EQ(shell_.quit_, 0);
}

TEST_F(MainWindowTest, AfterTheSessionEndQueryACloseEndsTheProgramEvenIfCancelled) {
  // The 1 agrees to the end of the session. From here on the window counts as quitting.
  EXPECT_EQ(shell_.Deliver(WindowMessage::Of(WindowMessageType::kQueryEndSession)), 1);
  EXPECT_TRUE(window_->quitting());
  shell_.Deliver(WindowMessage::EndSession(false));  // cancelled
  EXPECT_TRUE(shell_.window_);
  // The tray icon is still there, so without the earlier query this close would only hide the
  // window.
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kClose));
  EXPECT_FALSE(shell_.window_);
}

TEST_F(MainWindowTest, SessionEndAndSuspendDisconnectWithoutTellingTheApplication) {
  ConnectThroughTheChannel();
  EXPECT_EQ(shell_.Deliver(WindowMessage::EndSession(true)), 0);
  // No tick in between: the disconnect has to be complete when the message returns.
  EXPECT_EQ(State(), "idle");
  EXPECT_EQ(ProxyEnable(), 0u);
  EXPECT_TRUE(shell_.window_);

  ConnectThroughTheChannel();
  // Waking up leaves a live connection alone; only going to sleep takes it down.
  EXPECT_EQ(shell_.Deliver(WindowMessage::Power(PowerEvent::kResume)), 0);
  EXPECT_EQ(State(), "connected");
  EXPECT_EQ(shell_.Deliver(WindowMessage::Power(PowerEvent::kSuspend)), 1);
  EXPECT_EQ(State(), "idle");  // down before the handler returned
  // Gives a message to the application the chance to arrive, so that the empty list below means
  // none was sent.
  Events();
  EXPECT_TRUE(received_.empty());
}

TEST_F(MainWindowTest, TheTooltipFollowsTheStateAtTheNextTick) {
  auto outcome = Call("connectReality", ProfileArguments());
  // Waits without ticks on purpose. The engine is connected at this point, but the tooltip still
  // shows the old state until the heartbeat.
  ASSERT_TRUE(QTest::qWaitFor([&] { return State() == "connected"; }, kWaitMs));
  EXPECT_EQ(shell_.tooltip_, "Ferrowyn - 未连接");
  Tick();
  EXPECT_EQ(shell_.tooltip_, "Ferrowyn - 已连接");
  EXPECT_EQ(*outcome, "success");  // the same tick delivered the reply
}

TEST_F(MainWindowTest, TheMenuHasFiveEntriesInChinese) {
  // The separator counts as an entry, so five items mean four commands. The ids are written as
  // numbers here, so a changed constant is noticed.
  const std::vector<TrayMenuItem> items = OpenMenu();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].id, 101u);
  EXPECT_EQ(items[0].text, "打开澜帆");
  EXPECT_EQ(items[1].id, 104u);
  EXPECT_EQ(items[1].text, "连接");
  EXPECT_EQ(items[2].id, 102u);
  EXPECT_EQ(items[2].text, "断开连接");
  EXPECT_TRUE(items[3].separator);
  EXPECT_EQ(items[4].id, 103u);
  EXPECT_EQ(items[4].text, "退出");
  for (const TrayMenuItem& item : items) EXPECT_TRUE(item.enabled) << item.text;
}

TEST_F(MainWindowTest, DuringAConnectFromTheUiBothConnectAndDisconnectAreGreyed) {
  Gate probe;
  HoldProbes(probe);
  Call("connectReality", ProfileArguments());
  // Once the probe has reached the gate, the connect is certain to be under way and cannot finish
  // before Open.
  probe.WaitEntered();
  // The menu opens while the connect holds the engine's lock.
  std::vector<TrayMenuItem> items = OpenMenu();
  EXPECT_FALSE(Item(items, kTrayConnectItem).enabled);
  EXPECT_FALSE(Item(items, kTrayDisconnectItem).enabled);
  EXPECT_TRUE(Item(items, kTrayOpenItem).enabled);
  EXPECT_TRUE(Item(items, kTrayExitItem).enabled);
  probe.Open();
  // A tick has to collect the result before the operation stops counting as pending; the next menu
  // then shows the connected state.
  ASSERT_TRUE(TickUntil([&] { return !window_->channel_handler()->HasPendingOperation(); }));
  items = OpenMenu();
  EXPECT_FALSE(Item(items, kTrayConnectItem).enabled);  // connected
  EXPECT_TRUE(Item(items, kTrayDisconnectItem).enabled);
}

TEST_F(MainWindowTest, ARunningHealthCheckLeavesConnectOffered) {
  ConnectThroughTheChannel();
  Gate probe;
  // Held only after the connect, which makes a probe of its own and would otherwise stop at the
  // gate.
  HoldProbes(probe);
  auto health = Call("checkTunnelHealth");
  probe.WaitEntered();
  Choose(kTrayDisconnectItem);  // a disconnect never waits for a probe
  ASSERT_EQ(State(), "idle");
  const std::vector<TrayMenuItem> items = OpenMenu();
  // The health check is still stuck at its gate. Only a pending connect greys the item, not just
  // any running operation.
  EXPECT_TRUE(Item(items, kTrayConnectItem).enabled);
  EXPECT_TRUE(Item(items, kTrayDisconnectItem).enabled);
  // Lets the health check end while the gate still exists.
  probe.Open();
  ASSERT_TRUE(TickUntil([&] { return !health->empty(); }));
}

TEST_F(MainWindowTest, AfterAFailedConnectConnectIsOfferedAgain) {
  auto outcome = Call("connectReality");  // no arguments: refused by the engine
  ASSERT_TRUE(TickUntil([&] { return !outcome->empty(); }));
  ASSERT_EQ(State(), "error");
  EXPECT_TRUE(Item(OpenMenu(), kTrayConnectItem).enabled);
}

TEST_F(MainWindowTest, TheConnectItemRestoresTheWindowAndAsksTheApplication) {
  // Hidden by hand, so that the restore can be seen even if the first frame has already shown the
  // window.
  shell_.visible_ = false;
  Choose(kTrayConnectItem);
  EXPECT_TRUE(shell_.visible_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received_.empty(); }, kWaitMs));
  EXPECT_EQ(received_, (std::vector<std::string>{"trayConnect"}));
}

TEST_F(MainWindowTest, TheConnectItemSendsNothingWhenAConnectBecamePendingMeanwhile) {
  Gate probe;
  HoldProbes(probe);
  shell_.visible_ = false;
  // The chooser runs after the menu was built and before the choice is handled. Connect was still
  // enabled in the list, so the window has to look at the pending operation again after the
  // choice.
  shell_.ChooseFromMenu([&](const std::vector<TrayMenuItem>&) -> std::optional<uint32_t> {
    // While the menu is open the UI starts a connect.
    Call("connectReality", ProfileArguments());
    return kTrayConnectItem;
  });
  // The window comes back in either case; only the message to the application is left out.
  EXPECT_TRUE(shell_.visible_);
  probe.Open();
  ASSERT_TRUE(TickUntil([&] { return !window_->channel_handler()->HasPendingOperation(); }));
  EXPECT_TRUE(received_.empty());
}

TEST_F(MainWindowTest, TheDisconnectItemTellsTheApplicationThenDisconnects) {
  ConnectThroughTheChannel();
  Tick();
  ASSERT_EQ(shell_.tooltip_, "Ferrowyn - 已连接");
  Choose(kTrayDisconnectItem);
  EXPECT_EQ(State(), "idle");
  EXPECT_EQ(ProxyEnable(), 0u);
  // No tick since the choice: the disconnect item updates the tooltip itself.
  EXPECT_EQ(shell_.tooltip_, "Ferrowyn - 未连接");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received_.empty(); }, kWaitMs));
  EXPECT_EQ(received_, (std::vector<std::string>{"tunnelStopped"}));
  // Also offered and sent while idle.
  EXPECT_TRUE(Item(OpenMenu(), kTrayDisconnectItem).enabled);
}

TEST_F(MainWindowTest, TheOpenItemRestoresTheWindow) {
  shell_.visible_ = false;
  Choose(kTrayOpenItem);
  EXPECT_TRUE(shell_.visible_);
  Events();
  // Unlike the connect item, this one sends the application nothing.
  EXPECT_TRUE(received_.empty());
}

TEST_F(MainWindowTest, ARestartedTrayHostGetsTheIconBackAtOnce) {
  const int adds = shell_.tray_adds_;
  shell_.tray_ = false;  // the host went away and came back
  EXPECT_EQ(shell_.Deliver(WindowMessage::Of(WindowMessageType::kTrayHostRestart)), 0);
  // A new add and not a modify, because the new host does not know the icon. It happens within the
  // message, without waiting for the heartbeat.
  EXPECT_EQ(shell_.tray_adds_, adds + 1);
  EXPECT_TRUE(shell_.tray_);
}

TEST_F(MainWindowTest, OtherMessagesReachTheViewFirstThenTheWindow) {
  UiView* view = window_->view_controller()->view();
  std::vector<WindowMessageType> seen;
  // A value from the hook ends the handling and becomes the result, as the 7 does for kActivate.
  // With nothing returned, the message goes on to the window.
  view->SetWindowMessageHook(
      [&](const WindowMessage& message) -> std::optional<WindowMessageResult> {
        seen.push_back(message.type);
        if (message.type == WindowMessageType::kActivate) return 7;
        return std::nullopt;
      });
  EXPECT_EQ(shell_.Deliver(WindowMessage::Of(WindowMessageType::kActivate)), 7);
  const int fits = shell_.fits_;
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kSize));
  // The hook saw kSize and let it pass, so the window still fitted its child to the new size.
  EXPECT_EQ(shell_.fits_, fits + 1);
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kFontChange));
  // What the window handles itself never reaches the view.
  Tick();
  shell_.Deliver(WindowMessage::Of(WindowMessageType::kClose));
  shell_.Deliver(WindowMessage::Tray(TrayMouseEvent::kLeftButtonDoubleClick));
  EXPECT_EQ(seen,
            (std::vector<WindowMessageType>{WindowMessageType::kActivate, WindowMessageType::kSize,
                                            WindowMessageType::kFontChange}));
  // The hook refers to the local seen, while the window lives on until the fixture is destroyed.
  // Left in place, it could write to a vector that is gone.
  view->SetWindowMessageHook(nullptr);
}

TEST_F(MainWindowTest, DestructionWaitsForARunningConnectThenDisconnects) {
  Gate probe;
  HoldProbes(probe);
  auto outcome = Call("connectReality", ProfileArguments());
  probe.WaitEntered();
  // Destroy blocks this thread until the connect has finished, so another thread has to open the
  // gate. The short sleep lets Destroy begin its wait first.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.Open();
  });
  window_->Destroy();
  opener.join();
  EXPECT_FALSE(shell_.window_);
  EXPECT_FALSE(shell_.tray_);
  EXPECT_EQ(window_->runtime(), nullptr);
  EXPECT_EQ(ProxyEnable(), 0u);  // the connect finished and was taken down
  // A reply that had been sent after all would arrive now, before the check that there was none.
  Events();
  EXPECT_TRUE(outcome->empty());  // its reply was dropped
}

}  // namespace
}  // namespace ferrowyn
