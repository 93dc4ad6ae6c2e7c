// The flow inside the real root view: the router shows it for a stored session, it connects
// through the runner's test double, and its sign-out leads back to the sign-in page.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>

#include "native/channel/vpn_channel_contract.h"
#include "ui/app/app.h"
#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/app/router/app_router.h"
#include "ui/core/localization/translate.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/features/account/presentation/account_screen.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/auth/tests/auth_test_fixture.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/home/presentation/home_top_bar.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/features/vpn/tests/fake_runner.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;
using namespace std::chrono_literals;
namespace method = vpn_channel::method;

// Boots the whole App over test doubles and drives it by mouse, from a stored session through a
// connect to the sign-out. start() hands the app its own copies of the stored values and clock,
// and lets the runner double answer connects and disconnects with matching tunnel states. The
// accessors look the pages up again on each call, because the router and the flow replace them
// along the way. Time moves when the test advances appClock, so the countdown and the flow's timer
// run in steps the test controls.
class HomeFlowInAppTest : public AuthTestBase {
 protected:
  void start() {
    // The session has to be written before the copy below: the app reads ownStore, and what is put
    // into the fixture's store later does not reach it.
    storeDemoSession(*makeRepository());
    auto ownStore = std::make_unique<FakeSecureStore>();
    ownStore->values() = store.values();
    ownStore->values().insert(AppLanguage::kStoreKey, QStringLiteral("zh"));
    auto ownClock = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
    // Kept before the move, since the composition owns the clock from then on. The pointer is good
    // for as long as the app lives.
    appClock = ownClock.get();
    auto composition = std::make_unique<AppComposition>(AppComposition::Parts{
        runner.appEnd(), std::move(ownStore), std::move(ownClock),
        std::make_unique<FakeAppLifecycle>(), server.baseUrl(), QStringLiteral("0.1.0+20")});
    AppSettings settings{[](HomeFlowDependencies dependencies) {
                           return createAuthenticatedHomeFlow(std::move(dependencies));
                         },
                         [](const QUrl&) { return true; },
                         ReleaseSource{server.baseUrl(), {"127.0.0.1", "127.0.0.1"}},
                         QStringLiteral("0.1.0+20")};
    // The double's answer alone does not bring up a tunnel; the flow needs the reported state as
    // well. A connect therefore reports connected and a disconnect reports idle.
    runner.onCall = [this](const std::string& name) {
      if (name == method::kConnectReality) runner.reportState(vpn_channel::kStateConnected);
      if (name == method::kDisconnectTunnel) runner.reportState(vpn_channel::kStateIdle);
    };
    app = std::make_unique<App>(std::move(composition), std::move(settings));
    app->resize(1280, 720);
    app->show();
    // The task is kept in a member because start() returns while the app goes on running; the wait
    // below pumps events until the home page has loaded.
    booting.emplace(app->bootstrap());
    ASSERT_TRUE(pumpUntil([&] { return flow() != nullptr && home() != nullptr && !home()->isLoading(); }));
  }

  // Gives null before the navigator exists and when the root page is some other page. The test
  // uses that null at its end to see that the flow has left.
  AuthenticatedHomeFlow* flow() {
    return app->navigator() ? qobject_cast<AuthenticatedHomeFlow*>(app->navigator()->rootPage())
                            : nullptr;
  }
  HomeScreen* home() { return flow() ? qobject_cast<HomeScreen*>(flow()->page()) : nullptr; }
  // Matches the translated accessible name, so callers pass the Chinese key whatever the language.
  // It gives null while no such button is visible, which lets a caller poll for a dialog to open.
  QPushButton* button(const QString& key) {
    for (auto* b : app->findChildren<QPushButton*>()) {
      if (b->accessibleName() == i18n::tr(key) && b->isVisibleTo(app.get())) return b;
    }
    return nullptr;
  }

  // Members are destroyed from the last to the first: the task, then the app, then the runner. The
  // runner thus outlives the app that holds its other end.
  FakeRunner runner;
  FakeClock* appClock = nullptr;
  std::unique_ptr<App> app;
  std::optional<QCoro::Task<void>> booting;
};

TEST_F(HomeFlowInAppTest, ConnectsThenSignsOutThroughTheRunnerToTheSignInPage) {
  start();
  ConnectOrb* orb = home()->orb();
  QTest::mouseClick(orb, Qt::LeftButton, {}, orb->drawingRect().center());
  // Each number must be seen before the clock moves on. The test waits for 3, 2 and 1 with one
  // second after each, so the third second ends the countdown and starts the connect.
  for (int value : {3, 2, 1}) {
    ASSERT_TRUE(pumpUntil([&] { return flow()->state().countdown == value; })) << value;
    appClock->advance(1s);
  }
  // The tunnel state alone is not enough: the quick connect may still be finishing when connected
  // is first seen, and the clicks below need it to be over.
  ASSERT_TRUE(pumpUntil([&] {
    return flow()->homeTunnelState() == TunnelState::connected && !flow()->state().quickConnecting;
  }));
  PageRenderer(QStringLiteral("zh")).save(*app, {1280, 720}, QStringLiteral("home-flow-in-app-connected"));

  QTest::mouseClick(home()->topBar()->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<AccountScreen*>(flow()->page()) != nullptr; }));
  auto* account = qobject_cast<AccountScreen*>(flow()->page());
  QTest::mouseClick(account->menuButton(AccountScreen::MenuRow::logout), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认退出")) != nullptr; }));
  QTest::mouseClick(button(QStringLiteral("确认退出")), Qt::LeftButton);

  ASSERT_TRUE(pumpUntil([&] {
    return qobject_cast<LoginScreen*>(app->navigator()->rootPage()) != nullptr;
  }));
  // The sign-out asked for this one disconnect; the removal of the flow's route added none.
  EXPECT_EQ(runner.count(method::kDisconnectTunnel), 1);
  EXPECT_EQ(server.countOf("POST", kLogout), 1);
  // The flow went with its route; its timer and controller went with it.
  drainEvents();
  EXPECT_EQ(flow(), nullptr);
  // The baseline is taken after the flow has gone. Ten seconds cover several periods of its 2 s
  // timer, so a timer still alive would raise the count.
  const int reads = runner.count(method::kGetTunnelState);
  appClock->advance(10s);
  drainEvents();
  EXPECT_EQ(runner.count(method::kGetTunnelState), reads);
}

}  // namespace
}  // namespace ferrowyn::ui
