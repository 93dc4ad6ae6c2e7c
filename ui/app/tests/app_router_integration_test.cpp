/*
 * Runs the whole app against the fixture's server and follows the router through its real pages.
 * Tests store a session, unreadable entries or nothing, call start(), and wait for a route or page
 * before acting on it. Page pointers are compared to tell a kept page from a rebuilt one, and the
 * recorded routes show what appeared on the way. Direct route requests are checked at once,
 * because the delegate syncs within the call; work that depends on the server or the restore is
 * waited for.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "ui/app/tests/app_test_fixture.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/account/presentation/account_screen.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/updates/presentation/update_version_panel.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/navigation_rail.h"
#include "ui/shared/shell/windows_desktop_shell.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/register_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/widgets/text_field.h"
#include "ui/shared/background/shanshui_background.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

using AppRouterTest = AppTestBase;

TEST_F(AppRouterTest, AStoredSessionShowsTheSplashPageThenTheHomeFlow) {
  seedDemoSession();
  start();
  EXPECT_EQ(current(), AppRoute::splash);
  EXPECT_NE(pageAs<SplashScreen>(), nullptr);
  ASSERT_TRUE(settledOn(AppRoute::home));
  // The flow is built once and pushes its pages on the router's navigator.
  ASSERT_EQ(homeNavigators.size(), 1u);
  EXPECT_EQ(homeNavigators[0], app->navigator());
  EXPECT_EQ(app->navigator()->depth(), 1);
  // The sign-in page must not flash up between the splash page and home.
  for (const AppRoute route : shown) EXPECT_NE(route, AppRoute::login);

  // Signed in, the sign-in pages are out of reach.
  delegate().goTo(AppRoute::login);
  // The guard answers home for a signed-in user whatever is requested, so the flow factory is not
  // called a second time.
  EXPECT_EQ(current(), AppRoute::home);
  EXPECT_EQ(homeNavigators.size(), 1u) << "the same route keeps its page";
}

TEST_F(AppRouterTest, TheRealHomeFlowComesAfterTheRestoreAndGoesWithTheSignOut) {
  realHomeFlow = true;
  seedDemoSession();
  start();
  ASSERT_TRUE(settledOn(AppRoute::home));
  auto* flow = pageAs<AuthenticatedHomeFlow>();
  ASSERT_NE(flow, nullptr);
  // The flow widget exists before its first page does, so the home screen is waited for
  // separately.
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<HomeScreen*>(flow->page()) != nullptr; }));
  // The home flow's pages lay their own landscapes: the root's is not painted beneath them.
  auto* backdrop = app->findChild<ShanshuiBackground*>(QString(), Qt::FindDirectChildrenOnly);
  // The search takes direct children only, so a background inside one of the flow's pages cannot
  // be mistaken for the root's.
  ASSERT_NE(backdrop, nullptr);
  EXPECT_FALSE(backdrop->isVisible());

  // The account page's version panel reaches the gate above the router.
  QTest::mouseClick(flow->shell()->rail()->items().at(3), Qt::LeftButton);
  AccountScreen* account = nullptr;
  // The condition also assigns the pointer: once the wait succeeds, account holds the page that
  // ended it.
  ASSERT_TRUE(pumpUntil([&] { return (account = qobject_cast<AccountScreen*>(flow->page())); }));
  UpdateVersionPanel* panel = account->versionPanel();
  // An update check may still be running when the page opens. Waiting for the button to leave its
  // busy state makes the click start a check of its own.
  ASSERT_TRUE(pumpUntil([&] {
    return panel->versionLabel()->text() == QStringLiteral("当前版本 0.1.0") &&
           !isBusy(panel->checkButton());
  }));
  panel->checkButton()->click();
  // The host is looked up on every pass, because it may not exist until a message is shown.
  ASSERT_TRUE(pumpUntil([&] {
    return SnackBarHost::find(app.get()) &&
           SnackBarHost::find(app.get())->currentMessage() == QStringLiteral("已是最新版本");
  }));
  // One request was made without a click, and the button made the second.
  EXPECT_EQ(server.countOf("GET", "/releases/windows/latest.json"), 2);

  QTest::mouseClick(account->menuButton(AccountScreen::MenuRow::logout), Qt::LeftButton);
  QPushButton* confirm = nullptr;
  // Logging out asks first: the row only opens a dialog, and the session lasts until its confirm
  // button is pressed.
  ASSERT_TRUE(pumpUntil([&] {
    OverlayLayer* layer = OverlayLayer::find(app.get());
    return layer && layer->topDialog() &&
           (confirm = button(layer->topDialog(), QStringLiteral("确认退出")));
  }));
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return pageAs<LoginScreen>() != nullptr; }));
  // The sign-in page is the only one left, so nothing the flow had pushed survives the change of
  // route.
  EXPECT_EQ(app->navigator()->depth(), 1);
  EXPECT_TRUE(backdrop->isVisible());
}

TEST_F(AppRouterTest, WithoutASessionTheSignInPagesLinkToEachOther) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  ASSERT_NE(pageAs<LoginScreen>(), nullptr);
  button(page(), QStringLiteral("注册账号"))->click();
  // No waiting is needed: the link calls goTo(), which has set the route and replaced the page by
  // the time click() returns.
  EXPECT_EQ(current(), AppRoute::register_);
  ASSERT_NE(pageAs<RegisterScreen>(), nullptr);
  button(page(), QStringLiteral("已有账号，去登录"))->click();
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // Platform paths: "/register" is honoured, anything unknown is home, which means sign-in.
  delegate().setNewRoutePath(parseRoutePath(QStringLiteral("/register")));
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
  delegate().setNewRoutePath(parseRoutePath(QStringLiteral("/devices")));
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::home);
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // A back action on the registration page asks for home: the sign-in page.
  delegate().goTo(AppRoute::register_);
  // Removing the root page stands for the back action. Its key is not empty, so the delegate takes
  // it as its own page and requests home.
  app->navigator()->removePage(page());
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::home);
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);
  // Home was requested twice, by the unknown path and by the back action, yet the guard never let
  // the flow be built.
  EXPECT_TRUE(homeNavigators.empty());
}

TEST_F(AppRouterTest, AFailedRestoreKeepsTheSplashPageUntilARetryEndsSignedOut) {
  // Entries that cannot be read fail the first restore; the retry clears them.
  store.values().insert(AuthRepository::kTokensKey, QStringLiteral("{not json"));
  store.values().insert(AuthRepository::kUserKey, QStringLiteral("[]"));
  start();
  // Waits for the status and not for a route, since the failed restore leaves the route at splash.
  ASSERT_TRUE(pumpUntil([&] { return auth().state().status == AuthStatus::error; }));
  auto* splash = pageAs<SplashScreen>();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->statusLabel()->text(), QStringLiteral("无法读取登录信息，请重试。"));
  // A page link cannot leave the splash page while the restore has failed.
  delegate().goTo(AppRoute::login);
  // The same pointer means the page was kept, not rebuilt, so its error text and retry button are
  // still there.
  EXPECT_EQ(pageAs<SplashScreen>(), splash);
  for (const AppRoute route : shown) EXPECT_EQ(route, AppRoute::splash);

  // Visibility is asked relative to the page, so the answer does not depend on whether the window
  // itself is on screen.
  ASSERT_TRUE(splash->retryButton()->isVisibleTo(splash));
  splash->retryButton()->click();
  ASSERT_TRUE(settledOn(AppRoute::login));
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);
  EXPECT_FALSE(composedStore->contains(AuthRepository::kTokensKey));
}

TEST_F(AppRouterTest, FailedSignInsStayAndSignOutReturnsToTheRequestedPage) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  auto* login = pageAs<LoginScreen>();
  login->emailField()->setText(kDemoEmail);
  login->passwordField()->setText(QStringLiteral("wrong-password"));
  login->submitButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return auth().state().status == AuthStatus::error; }));
  // The request is still the default splash, so in the error state the guard falls through to the
  // current route, login, and the page with the typed address stays.
  EXPECT_EQ(pageAs<LoginScreen>(), login) << "the same page, with its error line";
  EXPECT_TRUE(login->errorLine()->isVisibleTo(login));

  login->passwordField()->setText(kDemoPassword);
  login->submitButton()->click();
  ASSERT_TRUE(settledOn(AppRoute::home));
  // The request was never changed, and a signed-out status turns anything but register_ into
  // login.
  runTask(auth().signOut());
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // From the registration page: a failure stays there, and after signing in and out again the
  // registration page comes back, since the request is kept.
  delegate().goTo(AppRoute::register_);
  // Both current and requested are register_ here, so the failed attempt leaves the page in place.
  runTask(auth().login(kDemoEmail, QStringLiteral("wrong-password")));
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
  runTask(auth().login(kDemoEmail, kDemoPassword));
  EXPECT_EQ(current(), AppRoute::home);
  runTask(auth().signOut());
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
}

TEST_F(AppRouterTest, TheResetPageOpensOverTheSignInPageAndClosesWithoutARouteChange) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  auto* login = pageAs<LoginScreen>();
  button(login, QStringLiteral("忘记密码"))->click();
  // The depth is right immediately: a QCoro task starts running when called, so the page is pushed
  // before click() returns.
  ASSERT_EQ(app->navigator()->depth(), 2);
  auto* reset = qobject_cast<PasswordResetScreen*>(app->navigator()->topPage());
  ASSERT_NE(reset, nullptr);
  // Each sync emits changed, even for an unchanged route, so an equal count later proves that no
  // sync took place.
  const auto shownBefore = shown.size();

  // The back button is the scaffold's leading widget; it runs the close callback the delegate gave
  // the page.
  auto* back = qobject_cast<QToolButton*>(reset->findChild<AppScaffold*>()->leading());
  ASSERT_NE(back, nullptr);
  back->click();
  EXPECT_EQ(app->navigator()->depth(), 1);
  EXPECT_EQ(pageAs<LoginScreen>(), login);
  EXPECT_EQ(shown.size(), shownBefore) << "closing a pushed page is no back action";
  // Still the value a new delegate starts with: a removal treated as a back action would have made
  // it home.
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::splash);
}

TEST_F(AppRouterTest, TheUpdateOfferWaitsUntilTheSplashPageHasGone) {
  // A complete release description with a version above the running 0.1.0. The repeated letter
  // fills the 64 characters of a SHA-256 in hex.
  const std::string manifest =
      R"({"schemaVersion":1,"platform":"windows","applicationId":"win.ferrowyn.client",
      "versionCode":21,"versionName":"0.2.0","sizeBytes":1,"sha256":")" +
      std::string(64, 'a') +
      R"(","releaseNotes":[],"downloadUrl":"https://127.0.0.1/releases/windows/ferrowyn-windows-0.2.0.exe"})";
  server.script({"GET", "/releases/windows/latest.json", 200, manifest, 0, 0, 0});
  // Unreadable tokens make the restore fail, which holds the app on the splash page for as long as
  // the test needs.
  store.values().insert(AuthRepository::kTokensKey, QStringLiteral("{not json"));
  start();
  ASSERT_TRUE(pumpUntil([&] { return auth().state().status == AuthStatus::error; }));
  delegate().goTo(AppRoute::login);  // a route change while the splash page stays
  drainEvents();
  // The delegate emitted changed for the refused request, so this shows that the signal alone
  // starts no update check while splash is current.
  EXPECT_EQ(server.countOf("GET", "/releases/windows/latest.json"), 0);
  EXPECT_EQ(OverlayLayer::find(app.get()), nullptr);

  // The retry ends signed out, and leaving the splash page is what lets the check begin.
  pageAs<SplashScreen>()->retryButton()->click();
  ASSERT_TRUE(settledOn(AppRoute::login));
  ASSERT_TRUE(pumpUntil([&] {
    OverlayLayer* layer = OverlayLayer::find(app.get());
    return layer && layer->dialogCount() == 1;
  }));
  EXPECT_EQ(OverlayLayer::find(app.get())->topDialog()->accessibleName(),
            QStringLiteral("发现新版本 0.2.0"));
  // Several syncs have happened by now, but the release file was fetched just once.
  EXPECT_EQ(server.countOf("GET", "/releases/windows/latest.json"), 1);
  button(OverlayLayer::find(app.get())->topDialog(), QStringLiteral("前往官网下载"))->click();
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  // The button opens the website's download section, built from the release source's base URL, and
  // not the downloadUrl in the manifest.
  EXPECT_EQ(opened[0], server.baseUrl() + "/#download");
}

}  // namespace
}  // namespace ferrowyn::ui
